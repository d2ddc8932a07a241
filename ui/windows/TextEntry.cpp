/*
 * Does the chat entry bar's work that needs no window: placing its controls, reading accelerator
 * tables and keeping the callbacks that lead to the real windows. LoadAccelTable fetches a table's
 * text, ParseAccelTable cuts it into lines, and ParseAccelLine with KeyCode turns a line into
 * modifier bits, key code and command for FindAccel to compare. The callbacks form one shared
 * object that SetEntryWindowCalls exchanges as a whole.
 */
#include "ui/windows/TextEntry.h"

#include <cctype>
#include <charconv>

#include "platform/files/ResourcePack.h"
#include "ui/toolkit/skin/SkinControls.h"

namespace {

// Filled from static objects of the window library, so made on first use.
CEntryWindowCalls& Calls() {
    static CEntryWindowCalls s_calls;
    return s_calls;
}

// The longest key name, "Delete"; longer lines are refused before they are looked at.
constexpr size_t kAccelLineMax = 64;

std::optional<uint32_t> KeyCode(std::string_view strKey) {
    if (strKey.size() == 1) {
        const unsigned char ch = static_cast<unsigned char>(strKey[0]);
        // Capitals and digits have virtual-key codes equal to their ASCII codes, so "A" gives
        // 0x41. A lower-case letter is refused.
        if (std::isupper(ch) || std::isdigit(ch)) return ch;
        return std::nullopt;
    }
    if (strKey == "Insert") return kVkInsert;
    if (strKey == "Delete") return kVkDelete;
    if (strKey == "Back") return kVkBack;
    if (strKey.size() <= 3 && strKey[0] == 'F') {
        uint32_t n = 0;
        auto [p, ec] = std::from_chars(strKey.data() + 1, strKey.data() + strKey.size(), n);
        // The digits must fill the rest of the name: "F10" gives 0x70 + 10 - 1 = 0x79, while "F25"
        // and "F1x" are refused.
        if (ec == std::errc() && p == strKey.data() + strKey.size() && n >= 1 && n <= 24)
            return 0x70 + n - 1;
    }
    return std::nullopt;
}

std::optional<CAccelEntry> ParseAccelLine(std::string_view line) {
    const size_t nTab = line.find('\t');
    if (nTab == std::string_view::npos || line.size() > kAccelLineMax) return std::nullopt;
    CAccelEntry entry;
    std::string_view strKeys = line.substr(0, nTab);
    const std::string_view strCommand = line.substr(nTab + 1);
    // Takes modifiers off the front until the key name is left. "Ctrl+Shift+C" sets 0x1, then 0x2,
    // giving 0x3, and leaves "C"; an unknown modifier refuses the line.
    for (;;) {
        const size_t nPlus = strKeys.find('+');
        // A plus sign with nothing after it ends the loop too. What remains, such as "Ctrl+", is
        // no key name and the line is refused.
        if (nPlus == std::string_view::npos || nPlus + 1 == strKeys.size()) break;
        const std::string_view strMod = strKeys.substr(0, nPlus);
        uint32_t nMod = 0;
        if (strMod == "Ctrl") nMod = kAccelCtrl;
        else if (strMod == "Shift") nMod = kAccelShift;
        else if (strMod == "Alt") nMod = kAccelAlt;
        else return std::nullopt;
        entry.nMods |= nMod;
        strKeys.remove_prefix(nPlus + 1);
    }
    std::optional<uint32_t> key = KeyCode(strKeys);
    if (!key) return std::nullopt;
    entry.nKey = *key;
    auto [p, ec] = std::from_chars(strCommand.data(), strCommand.data() + strCommand.size(),
                                   entry.nCommand);
    // The number must reach the end of the line, so a trailing blank or comment makes the line
    // invalid.
    if (ec != std::errc() || p != strCommand.data() + strCommand.size() || entry.nCommand < 1 ||
        entry.nCommand > 65535)
        return std::nullopt;
    return entry;
}

}  // namespace

CTextEntryLayout LayoutTextEntry(int32_t nClientWidth, const CEntryRect& placeholder,
                                 const CEntryRect& button, int32_t nButtonCx, int32_t nButtonCy,
                                 bool bLogFrame) {
    CTextEntryLayout layout;
    layout.button = {button.x, button.y, nButtonCx, nButtonCy};
    layout.edit = {placeholder.x, placeholder.y, 0, placeholder.cy};
    if (bLogFrame) {
        layout.bButtonShown = false;
        // The right margin is 6 pixels: client width 600 and a placeholder at 4 give a width of
        // 590.
        layout.edit.cx = nClientWidth - 6 - placeholder.x;
        return layout;
    }
    // For client width 600, placeholder at 4 and a button 60 wide, the edit gets 530 and ends at
    // 534, and the button runs from 537 to 597, leaving 3 pixels on both its sides. A narrow
    // client can make the width negative; the caller has to limit it.
    layout.edit.cx = nClientWidth - 6 - placeholder.x - nButtonCx;
    layout.button.x = nClientWidth - 3 - nButtonCx;
    return layout;
}

int32_t TextEntryBarHeight() { return SkinButtonMetricsFromStyle().nStripHeight + 7; }

std::optional<std::vector<CAccelEntry>> ParseAccelTable(std::string_view text,
                                                        std::string* pstrError) {
    std::vector<CAccelEntry> table;
    size_t nLine = 0;
    while (!text.empty()) {
        // Counts skipped lines as well, so the number in the error text is the line's number in
        // the file.
        ++nLine;
        const size_t nFeed = text.find('\n');
        std::string_view line = text.substr(0, nFeed);
        text.remove_prefix(nFeed == std::string_view::npos ? text.size() : nFeed + 1);
        // Accepts files with CR LF line ends; the CR would otherwise spoil the command number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        std::optional<CAccelEntry> entry = ParseAccelLine(line);
        if (!entry) {
            if (pstrError) *pstrError = "accelerator table, line " + std::to_string(nLine);
            // One bad line refuses the whole table, including entries already read.
            return std::nullopt;
        }
        table.push_back(*entry);
    }
    return table;
}

std::vector<CAccelEntry> LoadAccelTable(uint32_t nId) {
    std::optional<std::string> text = platform::ResourceDataOrEnglish("ACCEL", std::to_string(nId));
    if (!text) return {};
    return ParseAccelTable(*text).value_or(std::vector<CAccelEntry>{});
}

std::optional<int32_t> FindAccel(const std::vector<CAccelEntry>& table, uint32_t nMods,
                                 uint32_t nKey) {
    // The modifiers must be equal, not just contained: Ctrl+Shift+C does not find an entry for
    // Ctrl+C. With duplicates the first entry wins.
    for (const CAccelEntry& entry : table)
        if (entry.nMods == nMods && entry.nKey == nKey) return entry.nCommand;
    return std::nullopt;
}

CEntryWindowCalls SetEntryWindowCalls(CEntryWindowCalls calls) {
    // After the swap the by-value parameter holds the former callbacks, which the caller can keep
    // and install again.
    std::swap(calls, Calls());
    return calls;
}

const CEntryWindowCalls& EntryWindowCalls() { return Calls(); }
