/*
 * Owns at most one open dialog, and the owning pointer is also the state: null means closed, or
 * that the maker gave no window.
 */
#include "app/busy/SmallProgress.h"

namespace {

SmallProgressMaker g_fnMake;
std::unique_ptr<ISmallProgressWindow> g_pOpen;

}  // namespace

void SetSmallProgressMaker(SmallProgressMaker fnMake) {
    g_pOpen.reset();
    g_fnMake = std::move(fnMake);
}

bool OpenSmallProgressDlg(const std::string& strCaption) {
    // Assigning alone would destroy the old window only after the new one was made.
    g_pOpen.reset();
    if (g_fnMake) g_pOpen = g_fnMake(strCaption);
    return true;
}

bool SetSmallProgressPos(int32_t nPercent) {
    if (!g_pOpen || !g_pOpen->HasBar()) return false;
    g_pOpen->SetPos(nPercent);
    return true;
}

void CloseSmallProgressDlg() { g_pOpen.reset(); }

bool SmallProgressOpen() { return g_pOpen != nullptr; }
