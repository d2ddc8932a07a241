/* Declares StepE, a free function taking no arguments, returning nothing. */
void StepE();
