/*
 * Keeps remembered entry lines in memory and in small per-user files. CEditHistory holds one
 * field's lines with a recall position, while the address functions work on a list the caller
 * owns; both reach the disk through HistoryFilePath, ReadHistoryFile and WriteHistoryFile. A path
 * is given only for an active user, so loading has to follow the activation and saving has to come
 * before the user stops being active. TextHistories drives both steps for the chat entry and the
 * registered address field.
 */
#include "app/frame/HistoryEdit.h"

#include <cstring>

#include "app/StartValues.h"
#include "base/files/FileTools.h"
#include "base/ports/WindowsPort.h"
#include "base/program/AppHooks.h"
#include "base/text/TextTools.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "spaces/User.h"

namespace {

// Not owned. TextHistories calls through it, so a field must be taken out with a null before it is
// destroyed.
IHistoryField* g_pAddressEntry = nullptr;

// A history file is small; a larger one is read only as far as its first 20 lines need.
constexpr size_t kReadChunk = 4096;

}  // namespace

std::string& TrimTrailingChars(std::string& text, const char* pszSet) {
    if (!pszSet || !*pszSet) return text;
    // strchr also finds the set's own terminator, so a NUL in the text has to end the cut by its
    // own test. With the set CR LF, "abc" followed by two CRs goes from length 5 to 3.
    size_t nEnd = text.size();
    while (nEnd > 0 && text[nEnd - 1] != '\0' && std::strchr(pszSet, text[nEnd - 1])) --nEnd;
    text.resize(nEnd);
    return text;
}

std::optional<std::filesystem::path> HistoryFilePath(std::string_view strName) {
    const CUserProfileState user = UserProfileState();
    if (!user.m_bActive || strName.empty()) return std::nullopt;
    const std::string strFolder = UserFolder(user.m_strName);
    CreatePathFolders(strFolder.c_str());
    // The name is appended without a separator, so the folder text must already end with one.
    return platform::HostPath(strFolder + std::string(strName));
}

std::optional<std::vector<std::string>> ReadHistoryFile(const std::filesystem::path& path) {
    platform::File file;
    if (!file.Open(path.string(), platform::File::modeRead | platform::File::shareDenyWrite))
        return std::nullopt;
    std::vector<std::string> lines;
    std::string strPending;
    bool bEnd = false;
    // Counts line reads, not kept lines: 5 blank lines among the first 20 leave 15 in the result.
    for (size_t nRead = 0; nRead < kHistoryLines; ++nRead) {
        size_t nFeed = strPending.find('\n');
        while (nFeed == std::string::npos && !bEnd) {
            char buf[kReadChunk];
            const size_t n = file.Read(buf, sizeof buf);
            if (n == 0) bEnd = true;
            strPending.append(buf, n);
            nFeed = strPending.find('\n');
        }
        // A last line without a line feed still gets past this test: nFeed is then npos, which
        // takes and erases the whole remainder, and the next round stops here.
        if (strPending.empty() && bEnd) break;
        std::string strLine = strPending.substr(0, nFeed);
        strPending.erase(0, nFeed == std::string::npos ? std::string::npos : nFeed + 1);
        TrimTrailingChars(strLine, "\r\n");
        if (!strLine.empty()) lines.push_back(std::move(strLine));
    }
    return lines;
}

bool WriteHistoryFile(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    platform::File file;
    if (!file.Open(path.string(), platform::File::modeCreate | platform::File::modeWrite |
                                      platform::File::shareExclusive))
        return false;
    std::string strOut;
    // ReadHistoryFile splits at the LF and trims both CRs, so the doubled CR does not show up in
    // the lines read back.
    for (const std::string& strLine : lines) strOut += strLine + "\r\r\n";
    try {
        file.Write(strOut.data(), strOut.size());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

ETextInsert CallTextInsert() {
    const uint32_t nAtom = EventRoutineAtom("__TextInsert");
    if (nAtom == 0) return ETextInsert::Nothing;
    CPoly result;
    SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
    // Only the BOOL TRUE pastes: an INT 1 or a text does not.
    const bool bPaste = result.m_nTag == kPolyBool && result.m_nWord1 != 0;
    return bPaste ? ETextInsert::PasteAndFocus : ETextInsert::Focus;
}

int CEditHistory::SetHistoryFile(std::string_view strName) {
    m_lines.clear();
    m_recall.reset();
    m_strName = std::string(strName);
    return 1;
}

int CEditHistory::AddLine(std::string_view text) {
    if (m_lines.size() > kHistoryLines - 1) m_lines.pop_front();
    m_lines.emplace_back(text);
    m_recall = 0;
    return 1;
}

int CEditHistory::LoadHistory() {
    // Emptied before the file is tried, so a failed load leaves none of the earlier lines behind.
    m_lines.clear();
    m_recall.reset();
    std::optional<std::filesystem::path> path = HistoryFilePath(m_strName);
    if (!path) return 0;
    std::optional<std::vector<std::string>> lines = ReadHistoryFile(*path);
    if (!lines) return 0;
    m_lines.assign(lines->begin(), lines->end());
    if (!m_lines.empty()) m_recall = 0;
    return 1;
}

int CEditHistory::SaveHistory(int nClear) {
    if (!UserProfileState().m_bActive) return 0;
    // An empty history leaves an existing file as it is and still counts as success. A failed
    // write returns before the clearing below, so the lines stay in memory.
    if (!m_strName.empty() && !m_lines.empty()) {
        std::optional<std::filesystem::path> path = HistoryFilePath(m_strName);
        if (!path || !WriteHistoryFile(*path, {m_lines.begin(), m_lines.end()})) return 0;
    }
    if (nClear) {
        m_lines.clear();
        m_recall.reset();
    }
    return 1;
}

std::optional<std::string> CEditHistory::RecallOlder() {
    if (!m_recall || m_lines.empty()) return std::nullopt;
    // With 3 lines and the recall at 0, Up gives index 2 (the newest), then 1, 0 and 2 again.
    m_recall = *m_recall == 0 ? m_lines.size() - 1 : *m_recall - 1;
    return m_lines[*m_recall];
}

std::optional<std::string> CEditHistory::RecallNewer() {
    if (!m_recall || m_lines.empty()) return std::nullopt;
    // With 3 lines, Down from 0 gives 1, then 2, then 0; a single line keeps giving itself.
    m_recall = *m_recall + 1 >= m_lines.size() ? 0 : *m_recall + 1;
    return m_lines[*m_recall];
}

int LoadAddressHistory(std::string_view strName, std::vector<std::string>& items) {
    std::optional<std::filesystem::path> path = HistoryFilePath(strName);
    if (!path) return 0;
    std::optional<std::vector<std::string>> lines = ReadHistoryFile(*path);
    if (!lines) return 0;
    // Each appended line takes part in the next search, so repeats inside the file are dropped too
    // and the first spelling stays.
    for (std::string& strLine : *lines)
        if (StrArrayFind(items, strLine, true) < 0) items.push_back(std::move(strLine));
    return 1;
}

int SaveAddressHistory(std::string_view strName, const std::vector<std::string>& items,
                       std::string_view strEdit) {
    if (!UserProfileState().m_bActive) return 0;
    // Tested before the path is asked for, since HistoryFilePath gives none for an empty name and
    // the result would become 0.
    if (strName.empty()) return 1;
    std::optional<std::filesystem::path> path = HistoryFilePath(strName);
    if (!path) return 0;
    std::vector<std::string> lines;
    for (const std::string& strItem : items)
        if (!strItem.empty()) lines.push_back(strItem.substr(0, kAddressItemMax));
    if (!strEdit.empty()) lines.emplace_back(strEdit.substr(0, kAddressItemMax));
    return WriteHistoryFile(*path, lines) ? 1 : 0;
}

void SetAddressEntryField(IHistoryField* pField) { g_pAddressEntry = pField; }

IHistoryField* AddressEntryField() { return g_pAddressEntry; }

void TextHistories(bool bSave) {
    WindowsPort()->TextEntryHistory(bSave);
    if (IHistoryField* pField = g_pAddressEntry) {
        if (bSave)
            pField->SaveHistory(1);
        else
            pField->LoadHistory();
    }
}
