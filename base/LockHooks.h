#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

// What the lock waits need of modules that start later than the locks: the trace log, the
// sleep log, the time format of the settings, the sound-effects switch and the end of the
// program. Each owner installs its hooks at start-up, before other threads run; until then the
// defaults serve (the trace log of LogFile.h, or stderr while it is off; its sleep log; the
// default time format; no sound; and an end by SIGABRT).
struct CLockHooks {
    std::function<void(std::string_view)> m_fnTrace;     // one text for the trace log
    std::function<bool()> m_fnSleepLogOn;                // the sleep log is switched on
    std::function<void(std::string_view)> m_fnSleepLog;  // one line for the sleep log
    std::function<std::string()> m_fnTimeFormat;         // the program-wide time format
    std::function<bool()> m_fnSoundsOn;                  // sound effects are on
    std::function<void()> m_fnSoundsOff;                 // switches sound effects off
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
