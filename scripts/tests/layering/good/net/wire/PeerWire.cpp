#include "base/crypt/Scrambler.h"
#include "platform/net/Socket.h"
