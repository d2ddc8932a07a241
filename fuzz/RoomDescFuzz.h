#pragma once

// What the room-description fuzz targets share: the symbol table, and reports counted instead
// of shown and never sent to a room editor.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/program/AppHooks.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/runtime/AtomTable.h"

// The number of reports so far; aborts when the symbol table cannot be made.
inline int& RoomDescFuzzReports() {
    static int nReports = 0;
    static bool bReady = [] {
        if (!SymbolsInit()) abort();
        unsetenv("XDG_RUNTIME_DIR");
        MainViewWindow = 1;
        auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
        pToolkit->m_fnMessageBox = [](const std::string&, const std::string&, uint32_t) {
            ++nReports;
            return 1;
        };
        InstallToolkitPort(pToolkit);
        return true;
    }();
    (void)bReady;
    return nReports;
}
