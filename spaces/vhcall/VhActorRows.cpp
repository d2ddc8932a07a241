#include "spaces/vhcall/VhCall.h"

std::span<SysfuncRecord> VhActorRows() { return {}; }
