#pragma once

// The reports of native code (type errors, invalid atoms) come as message boxes: while an object
// lives they are recorded and answered with Ignore, so that the reporting code carries on.
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"

namespace sysfunctest {

class CRecordedBoxes {
public:
    CRecordedBoxes() : m_nShow(ShowInternal.exchange(1)), m_nWindow(MainViewWindow.exchange(1)) {
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          m_texts.push_back(strText);
                          return IDIGNORE;
                      });
    }
    ~CRecordedBoxes() {
        ShowInternal = m_nShow;
        MainViewWindow = m_nWindow;
    }
    CRecordedBoxes(const CRecordedBoxes&) = delete;
    CRecordedBoxes& operator=(const CRecordedBoxes&) = delete;

    std::vector<std::string> m_texts;

private:
    uint32_t m_nShow;
    uintptr_t m_nWindow;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

}  // namespace sysfunctest
