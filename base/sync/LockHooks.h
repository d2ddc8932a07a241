#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

// Where the lock waits write and how they end the program: base's own trace log (or stderr
// while it is off), its sleep log and an end by SIGABRT unless a test puts in its own. The time
// format comes from the script system (ScriptPort()) and the sound switch from the sound module
// (SoundPort()).
struct CLockHooks {
    std::function<void(std::string_view)> m_fnTrace;     // one text for the trace log
    std::function<bool()> m_fnSleepLogOn;                // the sleep log is switched on
    std::function<void(std::string_view)> m_fnSleepLog;  // one line for the sleep log
    std::function<void()> m_fnEndProgram;                // the end after SleepExit's line
};

// The hooks in force; never empty.
const CLockHooks& LockHooks();
// Installs hooks (members left empty take the defaults) and returns the ones they replace.
// Not safe while another thread waits for a lock.
CLockHooks SetLockHooks(CLockHooks hooks);

// Installs hooks for its lifetime (tests).
class CScopedLockHooks {
public:
    explicit CScopedLockHooks(CLockHooks hooks) : m_previous(SetLockHooks(std::move(hooks))) {}
    ~CScopedLockHooks() { SetLockHooks(std::move(m_previous)); }
    CScopedLockHooks(const CScopedLockHooks&) = delete;
    CScopedLockHooks& operator=(const CScopedLockHooks&) = delete;

private:
    CLockHooks m_previous;
};
