#pragma once

// The ports whose owners are not built yet: nothing installs them, so their Null answers
// stand. An owner that lands installs its port in its init and leaves this list; the members of
// an owner built in part (the scene: so far its texture manager, buffers and client table)
// keep their Null answers until their parts land.
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 0> kPortsNotBuilt{};
