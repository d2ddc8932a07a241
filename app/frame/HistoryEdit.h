#pragma once

// The remembered lines of the shell's two entry fields: the chat entry line (CHistoryEdit, its
// window in HistoryEdit_ui.h) and the address box (CAddressCombo, AddressCombo_ui.h). Each keeps
// its lines per user in a small file of the user's folder, loaded when a user becomes current and
// saved at log-out and when the field goes. Here the rules; the windows only show them. Main
// thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The history names the fields are given.
inline constexpr char kTextEntryHistory[] = "TextEntry";
inline constexpr char kAddressEntryHistory[] = "AddressEntry";

// A history holds this many lines, and a file gives at most this many (blank lines included).
inline constexpr size_t kHistoryLines = 20;
// An address item and the edit text are saved through a 512-byte buffer.
inline constexpr size_t kAddressItemMax = 511;

// Cuts from the end of the text the longest run of characters that all occur in the set; the
// text is stepped as single-byte 1252 characters. A null or empty set changes nothing.
std::string& TrimTrailingChars(std::string& text, const char* pszSet);

// The file of a history name in the current user's folder (created when missing); none while no
// user is logged in or for an empty name.
std::optional<std::filesystem::path> HistoryFilePath(std::string_view strName);
// Exactly 20 line reads: each line without its trailing CRs and LFs, blank lines skipped. None
// when the file cannot be opened.
std::optional<std::vector<std::string>> ReadHistoryFile(const std::filesystem::path& path);
// The file made anew, not shared, each line followed by CR CR LF (the bytes a text-mode stream
// of the original left for CR LF). False when it cannot be created or written.
bool WriteHistoryFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

// What F3 in the chat entry does: the "__TextInsert" FUNCTION decides whether the clipboard is
// pasted, and the field takes the focus; nothing without that FUNCTION.
enum class ETextInsert { Nothing, Focus, PasteAndFocus };
ETextInsert CallTextInsert();

// The chat entry line's history: at most 20 lines, oldest first, and the recall position.
class CEditHistory {
public:
    // Empties the history and takes the name; 1.
    int SetHistoryFile(std::string_view strName);
    // The oldest dropped past 19 lines; recall at the oldest, so that the first Up after a sent
    // line shows that line. 1.
    int AddLine(std::string_view text);
    // Empties the history; 0 without a user, a name or a readable file; else the file's lines,
    // recall at the oldest, 1.
    int LoadHistory();
    // 0 (nothing changed) without a user. With a name and lines the file is made anew (0 at once
    // when that fails); with nClear the history is emptied. 1.
    int SaveHistory(int nClear);

    // Up and Down: the line to show, none when there is nothing to recall. Both wrap.
    std::optional<std::string> RecallOlder();
    std::optional<std::string> RecallNewer();

    const std::deque<std::string>& Lines() const { return m_lines; }
    std::optional<size_t> RecallPosition() const { return m_recall; }
    const std::string& HistoryName() const { return m_strName; }

private:
    std::string m_strName;
    std::deque<std::string> m_lines;
    std::optional<size_t> m_recall;
};

// The address box's file: the file's lines appended to items (already emptied by the caller)
// unless an equal one, compared without case, is there. 0 without a user, a name or a readable
// file; else 1.
int LoadAddressHistory(std::string_view strName, std::vector<std::string>& items);
// 0 without a user. With a name the file is made anew (0 when that fails) with the non-empty
// items in order, then the edit text when not empty, each cut at 511 characters. 1.
int SaveAddressHistory(std::string_view strName, const std::vector<std::string>& items,
                       std::string_view strEdit);

// A field whose history follows the user: the address box registers itself while it has a name,
// so that the activation and the log-out reach it.
class IHistoryField {
public:
    virtual ~IHistoryField() = default;
    virtual int LoadHistory() = 0;
    virtual int SaveHistory(int nClear) = 0;
};
void SetAddressEntryField(IHistoryField* pField);
IHistoryField* AddressEntryField();
// The user's activation (bSave false: loaded) and log-out (saved and emptied): the chat entry
// line through the windows port, and the address box.
void TextHistories(bool bSave);
