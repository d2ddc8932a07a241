#include "spaces/vhcall/VhCall.h"

std::span<SysfuncRecord> VhOwnerRows() { return {}; }
