#pragma once

// The chat entry bar's display-free side: its resources and ids, the layout of its three template
// controls, its height, the accelerator table it tries before a message is dispatched, and the
// calls through which the windows port reaches the bar's window (TextEntry_ui.h) and opens log
// frames (LogFrame_ui.h). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CEditHistory;
class wxWindow;
class ILogFrame;

// The bar: template, style (aligned to the bottom), child id; its controls.
inline constexpr uint32_t kTextEntryTemplate = 418;
inline constexpr uint32_t kTextEntryBarStyle = 33280;
inline constexpr int32_t kTextEntryBarId = 481;
inline constexpr int32_t kTextEntryPlaceholder = 1215;
inline constexpr int32_t kTextEntrySend = 1;
inline constexpr int32_t kTextEntryControl1278 = 1278;
inline constexpr int32_t kTextEntryEditId = 101;
// The edit's text is read into 960 characters.
inline constexpr size_t kTextEntryLineMax = 960;

// Accelerator table 128 and the commands it gives.
inline constexpr uint32_t kTextEntryAccel = 128;
inline constexpr int32_t kCmdEditCopy = 57634;
inline constexpr int32_t kCmdEditCut = 57635;
inline constexpr int32_t kCmdEditPaste = 57637;
inline constexpr int32_t kCmdEditUndo = 57643;
inline constexpr int32_t kCmdMainFrameF4 = 32943;

struct CEntryRect {
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    bool operator==(const CEntryRect&) const = default;
};
// Where the edit and the send button go, and whether the button shows.
struct CTextEntryLayout {
    CEntryRect edit;
    CEntryRect button;
    bool bButtonShown = true;
    bool operator==(const CTextEntryLayout&) const = default;
};
// The main frame's bar: the edit at the placeholder's left and top with its height, as wide as
// the client width − 6 − that left − the button width; the button (its skinned size) at client
// width − 3 − its width, at its own top. A log frame's bar: the button hidden, the edit across.
CTextEntryLayout LayoutTextEntry(int32_t nClientWidth, const CEntryRect& placeholder,
                                 const CEntryRect& button, int32_t nButtonCx, int32_t nButtonCy,
                                 bool bLogFrame);
// The style's button height + 7.
int32_t TextEntryBarHeight();

// One accelerator: the modifiers, a virtual-key code and the command.
inline constexpr uint32_t kAccelCtrl = 0x1;
inline constexpr uint32_t kAccelShift = 0x2;
inline constexpr uint32_t kAccelAlt = 0x4;
inline constexpr uint32_t kVkBack = 0x08;
inline constexpr uint32_t kVkInsert = 0x2D;
inline constexpr uint32_t kVkDelete = 0x2E;
inline constexpr uint32_t kVkF4 = 0x73;
struct CAccelEntry {
    uint32_t nMods = 0;
    uint32_t nKey = 0;
    int32_t nCommand = 0;
    bool operator==(const CAccelEntry&) const = default;
};
// An accelerator table of a resource pack (bin/ACCEL/<number>): one "Ctrl+Shift+Key<TAB>command"
// a line, the key a letter or digit, F1 to F24, "Insert", "Delete" or "Back"; '#' lines and
// empty lines are skipped. None, with the line named in pstrError, for anything else.
std::optional<std::vector<CAccelEntry>> ParseAccelTable(std::string_view text,
                                                        std::string* pstrError = nullptr);
// The table of the program's pack; empty when it is missing or malformed.
std::vector<CAccelEntry> LoadAccelTable(uint32_t nId);
// The command of the key with those modifiers; none when the table has no such entry.
std::optional<int32_t> FindAccel(const std::vector<CAccelEntry>& table, uint32_t nMods,
                                 uint32_t nKey);

// What the windows port asks of the windows of the bars and log frames, installed by them.
struct CEntryWindowCalls {
    // The main frame's bar made as a child of the frame's toolkit window.
    std::function<bool(wxWindow* pFrameWindow)> m_fnCreateMainBar;
    // The main bar's history and its Enter (the line taken, kept in the history, the edit
    // emptied); both answer nothing without a main bar.
    std::function<CEditHistory*()> m_fnMainHistory;
    std::function<std::string()> m_fnTakeMainLine;
    // The main bar's line started with a text, and a key passed on to it; false without a bar.
    std::function<bool(const std::string& strText, int32_t nCaret, int32_t nLimit)>
        m_fnStartMainLine;
    std::function<bool(bool bChar, uint32_t nKey)> m_fnPostToMainLine;
    std::function<std::shared_ptr<ILogFrame>(const std::string& strTitle,
                                             const std::string& strPlacementName)>
        m_fnOpenLogFrame;
};
// Gives back the calls installed before.
CEntryWindowCalls SetEntryWindowCalls(CEntryWindowCalls calls);
const CEntryWindowCalls& EntryWindowCalls();
