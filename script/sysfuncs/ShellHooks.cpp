#include "script/sysfuncs/ShellHooks.h"

#include <mutex>
#include <utility>

namespace {

// Script threads read the sets while the windows may be installing theirs.
std::mutex g_mutex;
CShellHooks g_shell;
CLogViewHooks g_logView;
CConsoleHooks g_console;

template <class T>
T Exchange(T& current, T next) {
    std::lock_guard lock(g_mutex);
    return std::exchange(current, std::move(next));
}

template <class T>
T Copy(const T& current) {
    std::lock_guard lock(g_mutex);
    return current;
}

}  // namespace

CShellHooks SetShellHooks(CShellHooks hooks) { return Exchange(g_shell, std::move(hooks)); }
CLogViewHooks SetLogViewHooks(CLogViewHooks hooks) { return Exchange(g_logView, std::move(hooks)); }
CConsoleHooks SetConsoleHooks(CConsoleHooks hooks) { return Exchange(g_console, std::move(hooks)); }
CShellHooks ShellHooks() { return Copy(g_shell); }
CLogViewHooks LogViewHooks() { return Copy(g_logView); }
CConsoleHooks ConsoleHooks() { return Copy(g_console); }
