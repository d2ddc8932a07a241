#include <csignal>
#include <elf.h>
