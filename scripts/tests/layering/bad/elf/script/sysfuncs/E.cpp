// Reading ELF headers is the host layer's work.
#include <csignal>
#include <elf.h>
