#pragma once

// Switches that only the benchmarks set, through the environment, so that no option of the
// user's command line carries them.
namespace platform {

// The environment variable that asks the client to end at its first idle event (the start-up
// benchmark times the start to it).
inline constexpr const char* kFirstIdleExitVariable = "TESSARAND_FIRST_IDLE_EXIT";

// True when kFirstIdleExitVariable is set to something other than "" or "0".
bool FirstIdleExitRequested();

}  // namespace platform
