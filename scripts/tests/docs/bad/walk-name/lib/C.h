/* Declares StepC, a free function taking no arguments, returning nothing. */
void StepC();
