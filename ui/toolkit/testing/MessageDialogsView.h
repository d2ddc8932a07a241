#pragma once

// The toolkit port's problem, information and file-problem dialogs as the windowed port shows
// them, on the display-free dialogs: for tests of those dialogs without windows.
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"

namespace toolkittest {

class CMessageDialogsView {
public:
    CMessageDialogsView() {
        m_port.Set(&basetest::CToolkitPortFake::m_fnProblemDlg, &ShowProblemDlgOnMain);
        m_port.Set(&basetest::CToolkitPortFake::m_fnInfoDlg,
                   [](int32_t nString, const char* pszArg1, const char* pszArg2,
                      const char* pszNoWarnKey, const char*) {
                       ShowInfoDlgOnMain(nString, pszArg1, pszArg2, pszNoWarnKey);
                   });
        m_port.Set(&basetest::CToolkitPortFake::m_fnFileProblemDlg, &ShowFileProblemDlgOnMain);
    }

private:
    basetest::CPortFake<basetest::CToolkitPortFake>
        m_port;
};

}  // namespace toolkittest
