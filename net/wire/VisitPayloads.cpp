#include "net/wire/VisitPayloads.h"

namespace wire {}  // namespace wire
