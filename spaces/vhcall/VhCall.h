#pragma once

// The house-and-visitor function module: its system functions, kept per family in a table file
// beside the family's handlers and registered in the module's family order, its named constants,
// and the program-wide switches its functions set and the rest of the program reads.
// The argument conventions the families share are in VhArgs.h.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The start-up stops with this code when the module cannot register.
inline constexpr int kVhCallFatal = 9104;

// The families of the spaces library, in the module's family order. The network families are
// registered by the network library right after.
std::span<SysfuncRecord> VhGroupRows();      // furniture groups, regions and balloon fonts
std::span<SysfuncRecord> VhHookRows();       // script event hooks and thing handlers
std::span<SysfuncRecord> VhServantRows();    // servants, sprites, textures and lights
std::span<SysfuncRecord> VhCameraRows();     // cameras, the view and placement
std::span<SysfuncRecord> VhHouseRows();      // house signals, remote calls and program states
std::span<SysfuncRecord> VhDialogRows();     // script dialogs, the chat window and the problem box
std::span<SysfuncRecord> VhVisitorRows();    // commands to visitors
std::span<SysfuncRecord> VhViewRows();       // the view, the screen and rendering
std::span<SysfuncRecord> VhOwnerRows();      // the owner
std::span<SysfuncRecord> VhActorRows();      // actors
std::span<SysfuncRecord> VhSpaceRows();      // space entering and house lists
std::span<SysfuncRecord> VhFileThingRows();  // file things, names and paths
std::span<SysfuncRecord> VhActorPackageRows();  // actor packages and creation
std::span<SysfuncRecord> VhUIRows();         // the user interface: windows, menus and switches

// The module's named constants in registration order (the cursor IDC_HELP stands twice; the
// second replaces the first). Built once; the registry keeps pointers into it.
std::span<FixedSymbolRecord> VhConstants();

// The switches. Script threads write them and the main thread reads them: atomics, so that no
// reader sees a torn or stale word.
struct CVhSwitches {
    std::atomic<int32_t> m_nConfTimeOut{60000};  // ms after which a confirmation closes; 0 never
    std::atomic<int32_t> m_nNoFurnAdd{0};        // the view's menu offers no furniture to add
    std::atomic<int32_t> m_nGameMode{0};
    std::atomic<int32_t> m_nDlgActorFreeze{0};  // the master tick stops while a dialog is open
    std::atomic<int32_t> m_nScribbler{1};       // Scribble may open its busy window
    std::atomic<uint32_t> m_nHelpRoutine{0};    // the FUNCTION the help command calls
    std::atomic<double> m_dCamSpeed{2.5};
    std::atomic<float> m_fStdCamRotation{3.14159274f};
    std::atomic<float> m_fStdCamZoom{70.0f};
};
CVhSwitches& VhSwitches();

// The servant-add entry of the view's context menu: a routine atom (0 none) and its menu text,
// changed together.
struct CVhServantAdd {
    uint32_t m_nRoutine = 0;
    std::string m_strMenuText;
};
CVhServantAdd VhServantAdd();
void SetVhServantAdd(uint32_t nRoutine, std::string strMenuText);

// Clears the hook slots, gives the switches their start values, and registers the families and
// the constants; always 1. Main thread, after the registry's start (which creates FixedSymbols)
// and before any script runs.
int VhCallInit();
// Nothing to end (the registry keeps pointers into the tables for the program's life); 1.
int VhCallExit();
