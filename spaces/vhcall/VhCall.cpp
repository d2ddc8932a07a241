#include "spaces/vhcall/VhCall.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "actors/world/HouseHandlers.h"
#include "spaces/vhcall/VhHooks.h"

namespace {

CVhSwitches g_switches;

std::mutex g_servantLock;  // the servant-add routine and its text change together
CVhServantAdd g_servantAdd;

// The row of a house handler service in the puppet master's table of names.
int32_t HouseHandlerRow(const char* pszName) {
    for (const CHouseHandlerName& name : kHouseHandlerNames)
        if (std::strcmp(name.m_pszName, pszName) == 0) return name.m_nRow;
    return -1;
}

std::vector<FixedSymbolRecord> BuildConstants() {
    std::vector<FixedSymbolRecord> constants;
#define X(name, value) constants.push_back({name, value, ""});
#define H(name) constants.push_back({name, HouseHandlerRow(name), ""});
#include "spaces/vhcall/VhConstants.inc"
#undef H
#undef X
    return constants;
}

void ResetSwitches() {
    const CVhSwitches start;
    g_switches.m_nConfTimeOut = start.m_nConfTimeOut.load();
    g_switches.m_nNoFurnAdd = start.m_nNoFurnAdd.load();
    g_switches.m_nGameMode = start.m_nGameMode.load();
    g_switches.m_nDlgActorFreeze = start.m_nDlgActorFreeze.load();
    g_switches.m_nScribbler = start.m_nScribbler.load();
    g_switches.m_nHelpRoutine = start.m_nHelpRoutine.load();
    g_switches.m_dCamSpeed = start.m_dCamSpeed.load();
    g_switches.m_fStdCamRotation = start.m_fStdCamRotation.load();
    g_switches.m_fStdCamZoom = start.m_fStdCamZoom.load();
    SetVhServantAdd(0, "");
}

}  // namespace

std::span<FixedSymbolRecord> VhConstants() {
    static std::vector<FixedSymbolRecord> constants = BuildConstants();
    return constants;
}

CVhSwitches& VhSwitches() { return g_switches; }

CVhServantAdd VhServantAdd() {
    std::lock_guard lock(g_servantLock);
    return g_servantAdd;
}

void SetVhServantAdd(uint32_t nRoutine, std::string strMenuText) {
    std::lock_guard lock(g_servantLock);
    g_servantAdd.m_nRoutine = nRoutine;
    g_servantAdd.m_strMenuText = std::move(strMenuText);
}

int VhCallInit() {
    // A start after an earlier one in the same process (the tools, the tests) begins as the
    // program does: no hooks and the switches' start values.
    ClearVhHooks();
    ResetSwitches();
    // The families of the spaces in the module's family order; each family that lands takes
    // its place in this list.
    for (auto family : {VhViewRows, VhOwnerRows, VhActorRows, VhGroupRows, VhHookRows,
                        VhServantRows, VhDialogRows, VhSpaceRows, VhCameraRows, VhFileThingRows,
                        VhActorPackageRows, VhHouseRows, VhVisitorRows, VhUIRows})
        SysfuncRegisterTable(family());
    for (FixedSymbolRecord& constant : VhConstants()) RegisterFixedSymbol(constant);
    return 1;
}

int VhCallExit() { return 1; }
