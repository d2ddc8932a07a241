#pragma once

// The problem dialogs, recorded after their log lines: "ProblemDlg n arg1 arg2 key help",
// "InfoDlg …" (null texts as "null"), "FileProblemDlg cause name".
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace toolkittest {

class CProblemDlgFake : public basetest::CPortFake<basetest::CToolkitPortFake> {
public:
    CProblemDlgFake() {
        using basetest::OrNull;
        Set(&basetest::CToolkitPortFake::m_fnProblemDlg, [this](int32_t nString, const char* a, const char* b,
                                      const char* k, const char* h) {
            m_rec.Record("ProblemDlg", nString, OrNull(a), OrNull(b), OrNull(k), OrNull(h));
        });
        Set(&basetest::CToolkitPortFake::m_fnInfoDlg, [this](int32_t nString, const char* a, const char* b, const char* k,
                                   const char* h) {
            m_rec.Record("InfoDlg", nString, OrNull(a), OrNull(b), OrNull(k), OrNull(h));
        });
        Set(&basetest::CToolkitPortFake::m_fnFileProblemDlg, [this](const platform::FileException& error,
                                          const std::string& strName) {
            m_rec.Record("FileProblemDlg", static_cast<int>(error.Cause()), strName);
        });
    }
};

}  // namespace toolkittest
