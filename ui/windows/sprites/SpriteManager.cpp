/*
 * Keeps the state behind the sprite dialog: the agency's names, the set on display and its name.
 * An import and a folder build run alike: stored settings fill a small dialog's fields,
 * OnInitDialog puts them on the controls, OnOK checks them and copies them back, and after OK the
 * manager saves them and works on a set. The set and its name change together, because
 * ImportBitmap looks at both to decide whether it must load. Preview reads that set with the two
 * frame indices. Init has to run before Names has entries.
 */
#include "ui/windows/sprites/SpriteManager.h"

#include <cstdlib>
#include <utility>

#include "base/image/DibTools.h"
#include "base/ports/WaitCursor.h"
#include "base/settings/FolderSettings.h"
#include "base/settings/Registry.h"
#include "base/text/ResourceFormat.h"
#include "platform/text/Text1252.h"
#include "platform/files/ResourcePack.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/windows/options/OptionsPage.h"

namespace {

constexpr char kSprites[] = "Sprites";
constexpr char kSettings[] = "Settings";
constexpr char kDirectories[] = "Directories";
constexpr char kImportDir[] = "SpriteImport";
constexpr char kPackageDir[] = "SpritePackage";

// Settings are kept as text. atol reads the leading number, so "12x" gives 12 and text without a
// number gives 0.
int32_t StoredNumber(const char* pszSection, const char* pszName, const char* pszDefault) {
    return int32_t(std::atol(RegGetString(pszSection, pszName, pszDefault).c_str()));
}

// A whole number of the edit within the range, else the user is told and the dialog stays.
bool ReadNumber(IDialogView& view, int nId, int32_t nMin, int32_t nMax, int32_t& nValue) {
    // Parsed into a local, so nValue keeps its old value when the text is refused.
    int32_t n = 0;
    if (!ParseWholeNumber(view.Text(nId), n) || n < nMin || n > nMax) {
        view.ReportInvalidInteger(nId, nMin, nMax);
        return false;
    }
    nValue = n;
    return true;
}

// Used with its negative as the bounds of an unrestricted field: every 32-bit value passes except
// -2147483648.
constexpr int32_t kAnyNumber = 0x7FFFFFFF;

// The title a template of the pack gives its dialog (the program's 8-bit text): the caption of
// the two small dialogs, which the skinned frame draws.
std::string TemplateTitle(uint32_t nTemplate) {
    const std::string strXml =
        platform::ResourceDataOrEnglish("DIALOG", std::to_string(nTemplate)).value_or("");
    // A plain search for the first title element; with either tag absent, or the closing one
    // first, the caption stays empty.
    const size_t nStart = strXml.find("<title>");
    const size_t nEnd = strXml.find("</title>");
    if (nStart == std::string::npos || nEnd == std::string::npos || nEnd < nStart) return {};
    // 7 is the length of "<title>".
    std::string strTitle = strXml.substr(nStart + 7, nEnd - nStart - 7);
    // Only this entity is decoded. The search goes on behind the "&" just written, so "&amp;amp;"
    // becomes "&amp;" and is not decoded a second time.
    for (size_t n = strTitle.find("&amp;"); n != std::string::npos; n = strTitle.find("&amp;", n + 1))
        strTitle.replace(n, 5, "&");
    return platform::Utf8ToAnsi(strTitle);
}

// Set from the window library's static objects: made on first use, whatever their order.
SpriteManagerRunner& Runner() {
    static SpriteManagerRunner s_fnRunner;
    return s_fnRunner;
}

}  // namespace

// An empty function takes the runner out again; the caller can keep the returned one to put it
// back.
SpriteManagerRunner SetSpriteManagerRunner(SpriteManagerRunner fnRunner) {
    return std::exchange(Runner(), std::move(fnRunner));
}

// The first test matters: calling an empty std::function throws.
bool RunSpriteManager() { return Runner() && Runner()(); }

// ---- the two dialogs ----

bool CSpriteImportDlg::OnInitDialog(IDialogView& view) {
    // The fields must be filled before DoModal, since they are the start values shown here.
    view.SetSkinCaption(TemplateTitle(kTplSpriteImport));
    view.SetText(kSprImpName, m_strName);
    view.SetText(kSprImpFirst, std::to_string(m_nFirst));
    view.SetText(kSprImpSecond, std::to_string(m_nSecond));
    view.SetChecked(kSprImpMirror, m_bMirror != 0);
    view.SetChecked(kSprImpAdapt, m_bAdapt != 0);
    view.SetIntegerRange(kSprImpTransparent, 0, 255);
    view.SetText(kSprImpTransparent, std::to_string(m_nTransparent));
    return true;
}

// All numbers are read into locals before a field is touched, so a refused entry leaves the fields
// as they were. The chain stops at the first bad number, which gives one report per press of OK,
// and the return without End keeps the dialog open.
void CSpriteImportDlg::OnOK(IDialogView& view) {
    int32_t nFirst = 0, nSecond = 0, nTransparent = 0;
    if (!ReadNumber(view, kSprImpFirst, -kAnyNumber, kAnyNumber, nFirst) ||
        !ReadNumber(view, kSprImpSecond, -kAnyNumber, kAnyNumber, nSecond) ||
        !ReadNumber(view, kSprImpTransparent, 0, 255, nTransparent))
        return;
    m_strName = view.Text(kSprImpName);
    m_nFirst = nFirst;
    m_nSecond = nSecond;
    m_bMirror = view.IsChecked(kSprImpMirror);
    m_bAdapt = view.IsChecked(kSprImpAdapt);
    m_nTransparent = nTransparent;
    view.End(kDlgOK);
}

bool CSpritePackageDlg::OnInitDialog(IDialogView& view) {
    view.SetSkinCaption(TemplateTitle(kTplSpritePackage));
    view.SetText(kSprPkgFolder, m_strFolder);
    view.SetText(kSprPkgName, m_strName);
    // The three colour components share one range; the tolerance below is set apart because it has
    // no range here.
    for (auto [nId, nValue] : {std::pair{kSprPkgRed, m_nRed}, std::pair{kSprPkgGreen, m_nGreen},
                               std::pair{kSprPkgBlue, m_nBlue}}) {
        view.SetIntegerRange(nId, 0, 255);
        view.SetText(nId, std::to_string(nValue));
    }
    view.SetText(kSprPkgTolerance, std::to_string(m_nTolerance));
    return true;
}

// Works as the import dialog's OnOK does: four numbers checked first, then every field copied,
// then the dialog ended.
void CSpritePackageDlg::OnOK(IDialogView& view) {
    int32_t nRed = 0, nGreen = 0, nBlue = 0, nTolerance = 0;
    if (!ReadNumber(view, kSprPkgRed, 0, 255, nRed) ||
        !ReadNumber(view, kSprPkgGreen, 0, 255, nGreen) ||
        !ReadNumber(view, kSprPkgBlue, 0, 255, nBlue) ||
        !ReadNumber(view, kSprPkgTolerance, -kAnyNumber, kAnyNumber, nTolerance))
        return;
    m_strFolder = view.Text(kSprPkgFolder);
    m_strName = view.Text(kSprPkgName);
    m_nRed = nRed;
    m_nGreen = nGreen;
    m_nBlue = nBlue;
    m_nTolerance = nTolerance;
    view.End(kDlgOK);
}

// ---- the preview ----

CPictureRect SpritePreviewRect(const CPictureRect& rc, int32_t nWidth, int32_t nHeight) {
    // Stretching the other side by the aspect distorts any rectangle that is not square: the
    // frame keeps its aspect, placed at the rectangle's own corner.
    const CPictureRect fit = FitRectAspect(rc, nWidth, nHeight);
    // Only the size of the fit is used, not its position. If {1, 1, 201, 101} were fitted as {51,
    // 1, 151, 101}, the result would be {1, 1, 101, 101}.
    const int32_t nFitWidth = fit.nRight - fit.nLeft, nFitHeight = fit.nBottom - fit.nTop;
    return {rc.nLeft, rc.nTop, rc.nLeft + nFitWidth, rc.nTop + nFitHeight};
}

// ---- the manager ----

CSpriteManager::CSpriteManager(CAgency* pAgency)
    : m_nTransparent(StoredNumber(kSprites, "LastTransparentIdx", "0")), m_pAgency(pAgency) {}

// m_strSelected is left alone, so FillList can still mark a name chosen earlier.
void CSpriteManager::Init() {
    Refill();
    m_pSet.reset();
    m_strOnDisplay.clear();
}

// Without an agency the list ends up empty rather than stale. References into m_names do not
// survive this call.
void CSpriteManager::Refill() {
    m_names.clear();
    if (m_pAgency) m_pAgency->ListSprites(m_names);
}

// strName may refer to m_strSelected or to an entry of m_names, as the callers pass both. Calling
// Refill in here would leave such an entry dangling.
void CSpriteManager::Show(const std::string& strName) {
    m_strSelected = strName;
    CWaitCursor wait;
    m_pSet = m_pAgency && !strName.empty() ? m_pAgency->LoadSprite(strName) : nullptr;
    // The name is recorded even when no set was loaded, so a name on display does not prove that
    // there is a set; ImportBitmap tests m_pSet as well.
    m_strOnDisplay = strName;
}

// The result carries the frame's pixel pointer, not a copy of the pixels, so it should be drawn
// before the set on display is changed.
CSpritePreview CSpriteManager::Preview(const CPictureRect& rc) const {
    CSpritePreview preview;
    if (!m_pSet) return preview;
    CSpriteFrameView frame;
    // The set wraps indices beyond its table.
    m_pSet->GetFrame(frame, int32_t(m_nFirst), int32_t(m_nSecond));
    // A side of 1024 is still drawn; 1025, 0 or a frame without pixels leads to the message
    // instead.
    if (frame.pIndices && frame.nWidth >= 1 && frame.nWidth <= kSpritePreviewMaxSide &&
        frame.nHeight >= 1 && frame.nHeight <= kSpritePreviewMaxSide) {
        preview.m_kind = CSpritePreview::EKind::Frame;
        preview.m_pIndices = frame.pIndices;
        preview.m_nWidth = frame.nWidth;
        preview.m_nHeight = frame.nHeight;
        preview.m_rcDraw = SpritePreviewRect(rc, frame.nWidth, frame.nHeight);
        return preview;
    }
    preview.m_kind = CSpritePreview::EKind::Message;
    preview.m_strMessage = platform::ResourceString(kStrSpriteNoFrame).value_or("");
    return preview;
}

// The file is asked for first, then the details. Cancelling the file dialog writes no setting.
bool CSpriteManager::ImportBitmap(const SpriteFileChooser& fnChoose) {
    const std::string strFolder = GetDirSetting(kImportDir, nullptr, false);
    std::optional<std::string> path = fnChoose ? fnChoose(strFolder) : std::nullopt;
    if (!path) return false;
    // Saved before the second dialog, so the folder is remembered even if that one is cancelled.
    PutDirSettingOfPath(kImportDir, path->c_str());

    // The frame indices start at 0 here, whatever frame the preview shows.
    CSpriteImportDlg dlg;
    dlg.m_strName = m_strSelected;
    dlg.m_bAdapt = RegGetString(kSprites, "AdaptPalette", "OFF") == "ON";
    dlg.m_nTransparent = StoredNumber(kSprites, "LastTransparentIdx", "0");
    if (dlg.DoModal() != kDlgOK) return false;
    RegPutString(kSprites, "AdaptPalette", dlg.m_bAdapt ? "ON" : "OFF");
    RegPutString(kSprites, "LastTransparentIdx", std::to_string(dlg.m_nTransparent));

    // The set in memory is reused when the name is unchanged, so the bitmap joins its other
    // frames. Otherwise the named set is loaded if the agency has it, and a new empty set is begun
    // if it does not or if loading fails.
    if (!m_pSet || dlg.m_strName != m_strOnDisplay) {
        CWaitCursor wait;
        m_strSelected = dlg.m_strName;
        m_strOnDisplay = dlg.m_strName;
        m_pSet.reset();
        if (m_pAgency && !m_strOnDisplay.empty() && m_pAgency->ItemExists(m_strOnDisplay, kAgencySPR))
            m_pSet = m_pAgency->LoadSprite(m_strOnDisplay);
        if (!m_pSet) m_pSet = std::make_shared<CSpriteSet>();
        Refill();
    }
    // The importer reports a file it cannot read or one that is not an 8-bit bitmap itself.
    m_pSet->ImportBitmap(dlg.m_nFirst, dlg.m_nSecond, *path, dlg.m_bAdapt != 0,
                         dlg.m_nTransparent, dlg.m_bMirror != 0);
    // With an empty name the set is changed in memory only and nothing is stored.
    if (m_pAgency && !m_strSelected.empty()) m_pAgency->StoreSprite(m_strSelected, *m_pSet);
    // Storing may have added a name, so the list is read once more.
    Refill();
    return true;
}

bool CSpriteManager::BuildFromFolder() {
    CSpritePackageDlg dlg;
    dlg.m_strFolder = GetDirSetting(kPackageDir, nullptr, false);
    // The dialog's components are bytes: a stored value beyond one keeps its low 8 bits.
    dlg.m_nRed = StoredNumber(kSettings, "TransRed", "0") & 0xFF;
    dlg.m_nGreen = StoredNumber(kSettings, "TransGreen", "255") & 0xFF;
    dlg.m_nBlue = StoredNumber(kSettings, "TransBlue", "255") & 0xFF;
    dlg.m_nTolerance = StoredNumber(kSettings, "TransTolerance", "0");
    if (dlg.DoModal() != kDlgOK) return false;
    // Written after OK only, unlike the import folder, which is saved as soon as a file is chosen.
    RegPutString(kDirectories, kPackageDir, dlg.m_strFolder);
    // The unsigned form keeps the shifts below well defined.
    const uint32_t nRed = uint32_t(dlg.m_nRed) & 0xFF, nGreen = uint32_t(dlg.m_nGreen) & 0xFF,
                   nBlue = uint32_t(dlg.m_nBlue) & 0xFF;
    RegPutString(kSettings, "TransRed", std::to_string(nRed));
    RegPutString(kSettings, "TransGreen", std::to_string(nGreen));
    RegPutString(kSettings, "TransBlue", std::to_string(nBlue));
    RegPutString(kSettings, "TransTolerance", std::to_string(dlg.m_nTolerance));

    // A local set does the import and is dropped at the end; the one put on display is loaded
    // again by Show. The colour is packed with red lowest: 0, 255, 255 gives 0xFFFF00.
    CSpriteSet set;
    if (!set.ImportFolder(dlg.m_strFolder, dlg.m_strName, nRed | nGreen << 8 | nBlue << 16,
                          dlg.m_nTolerance))
        return false;
    Refill();
    // The list's own string selection: the first entry beginning with the name.
    for (const std::string& strEntry : m_names) {
        // The size test excludes entries shorter than the name. Case is ignored, so "cat" picks
        // "Catalog" when that stands ahead of "Cat".
        if (strEntry.size() >= dlg.m_strName.size() &&
            platform::AnsiCompareNoCase(std::string_view(strEntry).substr(0, dlg.m_strName.size()),
                                        dlg.m_strName) == 0) {
            Show(strEntry);
            return true;
        }
    }
    // The build succeeded even if no entry matches; the display then stays as it was.
    return true;
}

bool CSpriteManager::DeleteSelected() {
    if (m_strSelected.empty()) return false;
    const std::string strText =
        FormatResourceTexts(kStrSpriteDelete, "Delete the sprite set '%s'?", {m_strSelected});
    CInfoDlg ask;
    ask.m_strText = strText;
    if (ask.DoModal() != kDlgOK) return false;
    if (m_pAgency) m_pAgency->DeleteSprite(m_strSelected);
    // Dropping both makes the next Preview answer Nothing and the next import look its set up
    // afresh.
    m_strOnDisplay.clear();
    m_pSet.reset();
    Refill();
    return true;
}
