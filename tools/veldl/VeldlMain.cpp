/*
 * Passes the command line to VeldlMain and returns its exit code.
 */
#include "tools/veldl/Veldl.h"

int main(int argc, char** argv) { return VeldlMain(argc, argv); }
