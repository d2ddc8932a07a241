#include "net/wire/PeerWire.h"
