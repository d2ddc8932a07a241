/*
 * Runs small modal dialogs that ask for a text, a password, option values or a decision about an
 * existing file. A caller fills a dialog's members and calls DoModal. OnInitDialog then copies the
 * members into the controls through the IDialogView it is given, and the OnOK handlers read the
 * controls back and end with kDlgOK. AskOverwriteFile drives the file-exists question, whose
 * rename button opens a nested CTextEntryDlg until a free name is entered or that entry is
 * dismissed.
 */
#include "ui/toolkit/dialogs/EntryDlgs.h"

#include <vector>

#include "base/files/FileTools.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

constexpr uint32_t kEntryCaptionString = 1099;
constexpr uint32_t kExistsCaptionString = 1162;
constexpr uint32_t kExistsKindString = 817;
constexpr uint32_t kExistsPlainString = 818;
constexpr uint32_t kRenameCaptionString = 819;
constexpr int32_t kNameTakenString = 820;

constexpr int kIdEntryPrompt = 1124;
constexpr int kIdPasswordPrompt = 1094;
constexpr int kIdExistsText = 1170;
constexpr int kIdRename = 1168;
constexpr int kIdIcon = 1089;
constexpr int kIdFirstBox = 1053;
constexpr int kIdSecondBox = 1057;

// A caller's buffer of the original held 260 bytes.
constexpr size_t kMaxPathChars = 259;

// Both bounds are inclusive.
struct CIntegerRange {
    int nId;
    int32_t nMin;
    int32_t nMax;
};
// The controls listed here are integer fields, and every other id in CMonitorOptionsDlg::kControls
// is handled as a check box. Adding an id therefore changes how both OnInitDialog and OnOK treat
// that control.
constexpr CIntegerRange kMonitorRanges[] = {{101, 0, 4}, {1027, 0, 2}};

// Drive and folder (with their separator), name and extension (with its dot) of a
// Windows-style or host path.
struct CPathParts {
    std::string strFolder;
    std::string strName;
    std::string strExt;
};

// The three parts joined in order give the path back unchanged. Only the last dot starts the
// extension: "a/b.tar.gz" gives "a/", "b.tar" and ".gz", while ".cfg" gives an empty name and the
// extension ".cfg".
CPathParts SplitPath(const std::string& strPath) {
    CPathParts parts;
    size_t nSep = strPath.find_last_of("\\/");
    // A drive without a separator still counts as folder, so "C:x.txt" splits into "C:", "x" and
    // ".txt".
    if (nSep == std::string::npos && strPath.size() >= 2 && strPath[1] == ':') nSep = 1;
    size_t nFile = nSep == std::string::npos ? 0 : nSep + 1;
    parts.strFolder = strPath.substr(0, nFile);
    std::string strFile = strPath.substr(nFile);
    size_t nDot = strFile.rfind('.');
    parts.strName = strFile.substr(0, nDot);
    if (nDot != std::string::npos) parts.strExt = strFile.substr(nDot);
    return parts;
}

// A file that cannot be examined counts as missing.
bool FileExists(const std::string& strPath) {
    return platform::FileStatOf(platform::HostPath(strPath).string()).has_value();
}

// Null means the control has no range and is a check box.
const CIntegerRange* MonitorRange(int nId) {
    for (const CIntegerRange& range : kMonitorRanges)
        if (range.nId == nId) return &range;
    return nullptr;
}

}  // namespace

bool CTextEntryDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetTitle(m_strCaption.empty() ? DialogString(kEntryCaptionString) : m_strCaption);
    view.SetText(kIdEntryEdit, m_strText);
    view.SetText(kIdEntryPrompt, m_strPrompt);
    // The result is false exactly when the focus has been placed here, which happens only for an
    // empty initial text.
    bool bDefaultFocus = true;
    if (m_strText.empty()) {
        view.SetFocus(kIdEntryEdit);
        bDefaultFocus = false;
    }
    // OK has to match the initial text as well, since OnEditChange runs only once the user edits.
    if (m_bFileName) view.Enable(kIdOK, IsValidFileName(m_strText.c_str()) != 0);
    return bDefaultFocus;
}

// The prompt is read back too, so after an edit or OK m_strPrompt holds whatever its control
// shows.
void CTextEntryDlg::ReadBack(IDialogView& view) {
    m_strText = view.Text(kIdEntryEdit);
    m_strPrompt = view.Text(kIdEntryPrompt);
}

void CTextEntryDlg::OnOK(IDialogView& view) {
    ReadBack(view);
    view.End(kDlgOK);
}

// The members follow every edit, not just OK. After a cancelled dialog m_strText may already hold
// the typed text, so callers must check DoModal's result before using it.
void CTextEntryDlg::OnEditChange(int nId, IDialogView& view) {
    if (nId != kIdEntryEdit) return;
    ReadBack(view);
    if (m_bFileName) view.Enable(kIdOK, IsValidFileName(m_strText.c_str()) != 0);
}

bool CEntryPasswordDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetText(kIdPasswordPrompt, m_strPrompt);
    view.SetText(kIdEntryEdit, m_strPassword);
    view.BringToFront();
    view.SetFocus(kIdEntryEdit);
    return false;
}

void CEntryPasswordDlg::OnOK(IDialogView& view) {
    m_strPassword = view.Text(kIdEntryEdit);
    view.End(kDlgOK);
}

bool CFileExistsDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSkinCaption(DialogString(kExistsCaptionString));
    view.StartMessagePicture("QMARK");
    // The folder is kept apart so that OnButton can put a new name behind it, and the full file
    // name becomes the first proposal for the rename.
    CPathParts parts = SplitPath(m_strFile);
    m_strFolder = parts.strFolder;
    m_strName = parts.strName + parts.strExt;
    // The pointers refer to the strings in parts, which must outlive the FormatMessageArgs call.
    // The first argument is the bare name, the second the extension with its dot.
    const char* args[] = {parts.strName.c_str(), parts.strExt.c_str()};
    std::string strFormat = DialogString(m_nMessageKind ? kExistsKindString : kExistsPlainString);
    view.SetText(kIdExistsText, FormatMessageArgs(strFormat, args, kSharedTextRoom));
    if (!m_bCanRename) view.Show(kIdRename, false);
    return true;
}

// Dismissing the name entry returns to the question, which stays open. A name already in use is
// reported and asked for again, starting from the original name and not the refused one.
void CFileExistsDlg::OnButton(int nId, IDialogView& view) {
    if (nId != kIdRename || !m_bCanRename) return;
    for (;;) {
        CTextEntryDlg entry;
        entry.m_strCaption = DialogString(kRenameCaptionString);
        entry.m_strText = m_strName;
        if (entry.DoModal() != kDlgOK) return;
        // Only the name counts: the file stays in its folder.
        CPathParts typed = SplitPath(entry.m_strText);
        // A typed folder is dropped: with m_strFolder "C:\data\", the entry "D:\new.txt" becomes
        // "C:\data\new.txt".
        std::string strCandidate = m_strFolder + typed.strName + typed.strExt;
        if (!FileExists(strCandidate)) {
            m_strFile = strCandidate;
            m_bRenamed = 1;
            view.End(kDlgOK);
            return;
        }
        ProblemDlg(kNameTakenString, typed.strName.c_str(), typed.strExt.c_str());
    }
}

bool CRoomRebuildDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSystemIcon(kIdIcon, ESystemIcon::Warning);
    view.SetText(kIdEntryEdit, m_strDescriptionFile);
    return true;
}

void CRoomRebuildDlg::OnOK(IDialogView& view) {
    m_strDescriptionFile = view.Text(kIdEntryEdit);
    view.End(kDlgOK);
}

bool CMonitorOptionsDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    // m_anValues and kControls run in parallel, so the order of either cannot change alone. Index
    // 9, for example, is control 101, an integer from 0 to 4, and index 14 is control 1027, from 0
    // to 2.
    for (size_t i = 0; i < kCount; ++i) {
        int nId = kControls[i];
        if (const CIntegerRange* pRange = MonitorRange(nId)) {
            view.SetIntegerRange(nId, pRange->nMin, pRange->nMax);
            view.SetText(nId, std::to_string(m_anValues[i]));
        } else {
            view.SetChecked(nId, m_anValues[i] != 0);
        }
    }
    return true;
}

void CMonitorOptionsDlg::OnOK(IDialogView& view) {
    // Values are collected in a local array first, so a refused integer leaves m_anValues wholly
    // unchanged.
    std::array<int32_t, kCount> anValues{};
    for (size_t i = 0; i < kCount; ++i) {
        int nId = kControls[i];
        const CIntegerRange* pRange = MonitorRange(nId);
        if (!pRange) {
            anValues[i] = view.IsChecked(nId) ? 1 : 0;
            continue;
        }
        int32_t nValue = 0;
        // The parse is tested first, so nValue is compared only when it holds a parsed number. A 5
        // in control 101 is refused with the range 0 to 4.
        if (!ParseDecimalInt(view.Text(nId), nValue) || nValue < pRange->nMin ||
            nValue > pRange->nMax) {
            view.ReportInvalidInteger(nId, pRange->nMin, pRange->nMax);
            return;
        }
        anValues[i] = nValue;
    }
    m_anValues = anValues;
    view.End(kDlgOK);
}

bool CSpaceEnteredDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSystemIcon(kIdIcon, ESystemIcon::Question);
    view.SetChecked(kIdFirstBox, m_bFirst != 0);
    view.SetChecked(kIdSecondBox, m_bSecond != 0);
    view.Enable(kIdFirstBox, m_bFirstEnabled != 0);
    return true;
}

// The first box is read even when it was disabled, so m_bFirst always comes back as 0 or 1.
void CSpaceEnteredDlg::OnOK(IDialogView& view) {
    m_bFirst = view.IsChecked(kIdFirstBox) ? 1 : 0;
    m_bSecond = view.IsChecked(kIdSecondBox) ? 1 : 0;
    view.End(kDlgOK);
}

int AskOverwriteFile(std::string& strFile, int32_t nMessageKind, bool bCanRename) {
    // A missing file needs no question, and nothing is changed in that case.
    if (!FileExists(strFile)) return 1;
    CFileExistsDlg dlg;
    dlg.m_strFile = strFile;
    dlg.m_nMessageKind = nMessageKind;
    dlg.m_bCanRename = bCanRename;
    if (dlg.DoModal() != kDlgOK) return 0;
    // The caller's path changes only after a rename; a plain replacement leaves it as passed.
    if (dlg.m_bRenamed) strFile = dlg.m_strFile.substr(0, kMaxPathChars);
    // By now strFile is the final name, so after a rename the write permission of the existing
    // file is left alone.
    platform::SetFileWritable(platform::HostPath(strFile).string(), true);
    return 1;
}
