#include "net/wire/ActorPayloads.h"

namespace wire {}  // namespace wire
