#pragma once

// Shared by the tests of the logs, the reports and the exceptions: a trace log of its own in a
// temporary folder, recorded boxes, and program state put back after each test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "testsupport/TempFolder.h"

namespace reporttest {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool IsHex(std::string_view text, size_t nMinDigits, bool bUpper) {
    if (text.empty() || text.size() < nMinDigits) return false;
    for (char ch : text) {
        bool bLetter = bUpper ? (ch >= 'A' && ch <= 'F') : (ch >= 'a' && ch <= 'f');
        if (!(ch >= '0' && ch <= '9') && !bLetter) return false;
    }
    return true;
}

// "SSSS:OOOOOOOO path": how a report line names a code address.
struct SPlace {
    unsigned nSection;
    std::string strPath;
};
inline std::optional<SPlace> ParsePlace(std::string_view text) {
    size_t nSpace = text.find(' ');
    if (text.size() < 14 || text[4] != ':' || nSpace == std::string_view::npos) return {};
    if (!IsHex(text.substr(0, 4), 4, true) || !IsHex(text.substr(5, nSpace - 5), 8, true))
        return {};
    return SPlace{unsigned(std::stoul(std::string(text.substr(0, 4)), nullptr, 16)),
                  std::string(text.substr(nSpace + 1))};
}

// "N: HEX DEC text", a parameter line; the text of the line's parts or nothing.
struct SParam {
    std::string strHex, strDec, strText;
};
inline std::optional<SParam> ParseParam(std::string_view line, char cIndex) {
    if (line.size() < 3 || line[0] != cIndex || line.substr(1, 2) != ": ") return {};
    line.remove_prefix(3);
    size_t nSpace1 = line.find(' ');
    if (nSpace1 == std::string_view::npos) return {};
    size_t nSpace2 = line.find(' ', nSpace1 + 1);
    if (nSpace2 == std::string_view::npos) return {};
    SParam param{std::string(line.substr(0, nSpace1)),
                 std::string(line.substr(nSpace1 + 1, nSpace2 - nSpace1 - 1)),
                 std::string(line.substr(nSpace2 + 1))};
    if (!IsHex(param.strHex, 8, true) || param.strDec.empty()) return {};
    return param;
}

// ".SSSS:OOOOOOOO WORD path", a stack line.
inline std::optional<SPlace> ParseStackLine(std::string_view line) {
    if (!line.starts_with('.') || line.size() < 15) return {};
    std::string_view rest = line.substr(15);
    size_t nSpace = rest.find(' ');
    if (line[14] != ' ' || nSpace == std::string_view::npos || !IsHex(rest.substr(0, nSpace), 8, true))
        return {};
    return ParsePlace(std::string(line.substr(1, 13)) + " " + std::string(rest.substr(nSpace + 1)));
}

struct CBox {
    std::string strText;
    std::string strCaption;
    uint32_t nType;
};

// Program-wide state the reports read or change, as at start, for every test; the settings
// reader answers from a small map and points the log folder at the test's own folder.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        m_prevReader = SetSettingsReader([this](const char* pszSection, const char* pszName,
                                                const char* pszDef) -> std::string {
            std::string strKey = std::string(pszSection) + "\\" + pszName;
            for (const auto& [key, value] : m_settings)
                if (key == strKey) return value;
            return pszDef ? pszDef : "";
        });
        SetSetting("Directories\\DebugLog", m_logs.Path().string());
    }
    void TearDown() override {
        for (EProgramLog which :
             {EProgramLog::Error, EProgramLog::Net, EProgramLog::Xfer, EProgramLog::Sleep})
            SetProgramLog(which, nullptr);
        SetSettingsReader(std::move(m_prevReader));
        ResetState();
    }

    static void ResetState() {
        ExitSystem = 0;
        ZombieMode = 0;
        ShowInternal = 0;
        Debugger = 0;
        ErrorMode = 1;
        ReportNesting = kReportNestingStart;
        BoxesForced = false;
        MainTimerAllowed = true;
        MainViewWindow = 0;
    }

    void SetSetting(const std::string& strKey, const std::string& strValue) {
        for (auto& [key, value] : m_settings)
            if (key == strKey) {
                value = strValue;
                return;
            }
        m_settings.emplace_back(strKey, strValue);
    }

    // A trace log without stamps, so that its text is exactly what was written.
    void CaptureTrace() {
        SetProgramLog(EProgramLog::Error,
                      std::make_shared<CLogFile>("trace.log", kLogNoStamp, true, kLogMaxAtOpen,
                                                 kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning,
                                                 false));
        m_nTraceStart = ReadFile(TracePath()).size();
    }
    std::filesystem::path TracePath() const { return m_logs.Path() / "trace.log"; }
    // What was written since CaptureTrace (its start line left out).
    std::string Trace() const { return ReadFile(TracePath()).substr(m_nTraceStart); }

    // Boxes are shown (the main view exists) and recorded; each answers the next of answers,
    // then IDOK.
    void RecordBoxes(std::vector<int> answers = {}) {
        MainViewWindow = 1;
        m_answers = std::move(answers);
        m_toolkit.Set(
            &basetest::CToolkitPortFake::m_fnMessageBox,
            [this](const std::string& strText, const std::string& strCaption, uint32_t nType) {
                m_boxes.push_back({strText, strCaption, nType});
                if (m_boxes.size() <= m_answers.size()) return m_answers[m_boxes.size() - 1];
                return IDOK;
            });
    }

    testsupport::CTempFolder m_logs{"logs"};
    std::vector<std::pair<std::string, std::string>> m_settings;
    SettingsReader m_prevReader;
    size_t m_nTraceStart = 0;
    std::vector<int> m_answers;
    std::vector<CBox> m_boxes;
    // The toolkit (boxes, beep) and the shell (the master tick) as the test sets them; none
    // until then.
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
};

// Local time zone UTC for the life of the object, so that wall times give known stamps.
class CUtcZone {
public:
    CUtcZone() {
        const char* pszTz = getenv("TZ");
        m_bHad = pszTz != nullptr;
        if (m_bHad) m_strTz = pszTz;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~CUtcZone() {
        if (m_bHad)
            setenv("TZ", m_strTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CUtcZone(const CUtcZone&) = delete;
    CUtcZone& operator=(const CUtcZone&) = delete;

private:
    bool m_bHad = false;
    std::string m_strTz;
};

}  // namespace reporttest
