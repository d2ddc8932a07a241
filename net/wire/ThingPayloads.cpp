#include "net/wire/ThingPayloads.h"

namespace wire {}  // namespace wire
