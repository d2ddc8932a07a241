/* Declares StepB, a free function taking no arguments, returning nothing. */
void StepB();
