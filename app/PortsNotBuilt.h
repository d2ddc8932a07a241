#pragma once

// The ports whose owners are not built yet: nothing installs them, so their Null answers
// stand. An owner that lands installs its port in its init and leaves this list.
#include <string_view>

inline constexpr std::string_view kPortsNotBuilt[] = {"Scene", "Spaces", "Peer", "Sound", "Shell"};
