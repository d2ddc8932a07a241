#pragma once

// Field records, writers and checked readers of the peer messages about visits.
#include "net/wire/PayloadCodec.h"

namespace wire {}  // namespace wire
