#pragma once

// A dialog that never ends would hang a display test: the guard timer ends every modal dialog
// still open after 5 seconds and fails the test.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <string>

namespace toolkittest {

inline void ArmModalGuard(wxTimer& guard, const std::string& strWhat) {
    guard.Bind(wxEVT_TIMER, [strWhat](wxTimerEvent&) {
        ADD_FAILURE() << strWhat << " did not end";
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* pDlg = dynamic_cast<wxDialog*>(pWnd); pDlg && pDlg->IsModal())
                pDlg->EndModal(wxID_ABORT);
    });
    guard.StartOnce(5000);
}

}  // namespace toolkittest
