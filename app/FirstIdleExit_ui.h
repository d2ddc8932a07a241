#pragma once

// For the start-up benchmark only (platform::FirstIdleExitRequested, set in the environment):
// the client says "first idle" on standard output at its first idle event after the start and
// ends, so that the benchmark can time the start to that event.
class wxApp;

// Binds that ending to app's idle events when the benchmark asked for it; else does nothing.
void EndAtFirstIdleIfAsked(wxApp& app);
