/* Declares StepD, a free function taking no arguments, returning nothing. */
void StepD();
