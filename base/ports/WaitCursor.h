#pragma once

// The wait cursor for a scope: shown through the toolkit's port, and the arrow comes back on
// every path out of the scope.
#include "base/ports/ToolkitPort.h"

class CWaitCursor {
public:
    CWaitCursor() { ToolkitPort()->ShowBusyCursor(true); }
    ~CWaitCursor() { ToolkitPort()->ShowBusyCursor(false); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
