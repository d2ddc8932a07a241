#pragma once

// The main frame's busy display for a scope, ended on every way out, but only when this scope
// started it (the display nests: an inner scope finds it shown and leaves it alone).
#include <cstdint>
#include <string>

#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"

class CBusyScope {
public:
    explicit CBusyScope(const std::string& strText) : m_bStarted(ShellPort()->BeginBusy(strText)) {}
    // The text is the resource string of that number.
    explicit CBusyScope(uint32_t nString) : CBusyScope(LoadResourceString(nString).value_or("")) {}
    ~CBusyScope() { End(); }
    void End() {
        if (m_bStarted) ShellPort()->EndBusy();
        m_bStarted = false;
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    bool m_bStarted;
};
