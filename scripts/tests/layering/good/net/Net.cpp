// Quoted includes are the project's own; the ISO C and C++ headers are no host services.
#include "net/VisSock.h"
#include <csignal>
#include <stdlib.h>
#include <time.h>
