/* Declares StepA, a free function taking no arguments, returning nothing. */
void StepA();
