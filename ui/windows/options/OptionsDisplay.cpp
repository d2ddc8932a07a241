/*
 * Implements the display, advanced display and style pages of the options dialog. Load fills a
 * page's members from the user settings, the registry or the agency, Exchange moves them to or
 * from the controls, and Apply writes them out. One setting can live in several places (the user
 * settings, the registry, the scene, the view), and Apply has to keep these in step. The font
 * buttons bypass Apply and act as soon as a font is chosen.
 */
#include "ui/windows/options/OptionsDisplay.h"

#include <iterator>
#include <utility>

#include "app/view/TessarandView.h"
#include "base/ports/ScenePort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "platform/text/Text1252.h"
#include "scene/Balloons.h"
#include "scene/RendererChoice.h"
#include "scene/Scene.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

constexpr char kSettings[] = "Settings";
constexpr char kFonts[] = "Fonts";
constexpr char kSelections[] = "Selections";
constexpr char kLastStyle[] = "LastStyle";

OptionsFontChooser& FontChooser() {
    static OptionsFontChooser s_fnChooser;
    return s_fnChooser;
}

// The registry holds flags as the strings "1" and "0"; any nonzero value is written as "1".
void PutFlag(const char* pszName, int32_t bOn) { RegPutString(kSettings, pszName, bOn ? "1" : "0"); }

// Changes one field on a fresh copy and puts the whole set back, so the fields fnSet leaves alone
// keep their current values.
void UpdateUser(const std::function<void(CUserSettings&)>& fnSet) {
    CUserSettings s = UserSettings();
    fnSet(s);
    SetUserSettings(s);
}

// Gives an empty string when no file name is found for the type.
std::string RendererFile(int32_t nType) {
    char sz[260];
    return GetRendererDllName(nType, sz, sizeof sz) ? std::string(sz) : std::string();
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return platform::AnsiCompareNoCase(a, b) == 0;
}

}  // namespace

// Returns the chooser installed before, so it can be put back.
OptionsFontChooser SetOptionsFontChooser(OptionsFontChooser fnChooser) {
    return std::exchange(FontChooser(), std::move(fnChooser));
}

// ---- display ----

void COptionsDisp::Load() {
    const CUserSettings user = UserSettings();
    m_bUseBalloons = user.m_bUseBalloons;
    m_bShowNames = user.m_bShowNames;
    m_bSmallThumbs = user.m_bSmallThumbs;
}

void COptionsDisp::Exchange(COptionsExchange& dx) {
    dx.Check(kOptDispBalloons, m_bUseBalloons);
    dx.Check(kOptDispNames, m_bShowNames);
    dx.Check(kOptDispSmallThumbs, m_bSmallThumbs);
}

void COptionsDisp::OnCommand(int nId) {
    // The key serves twice: the chooser stores the font under it and the font is read back from it
    // below. Any other control id gives null and is ignored.
    const char* pszKey = nId == kOptDispBalloonFont   ? "BalloonMedium"
                         : nId == kOptDispMessageFont ? "MessageFont"
                         : nId == kOptDispNamesFont   ? "NamesFont"
                                                      : nullptr;
    if (!pszKey || !FontChooser()) return;
    if (!FontChooser()(pszKey, kOptDispDefaultFont)) return;
    // The chooser stored the font: what it stored is what the modules get, at once and for
    // good, whatever the dialog's end.
    const std::string strFont = RegGetString(kFonts, pszKey, kOptDispDefaultFont);
    // The balloon font needs no view. The other two reach the view only when there is one; without
    // it the font is still stored.
    CTessarandView* pView = CTessarandView::Get();
    if (nId == kOptDispBalloonFont)
        SetBalloonFont(1, strFont);
    else if (nId == kOptDispMessageFont && pView)
        pView->SetMessageFont(strFont);
    else if (nId == kOptDispNamesFont && pView)
        pView->SetNamesFont(strFont);
}

void COptionsDisp::Apply() {
    UpdateUser([this](CUserSettings& s) { s.m_bUseBalloons = m_bUseBalloons != 0; });
    SetUseBalloons(m_bUseBalloons != 0);
    PutFlag("UseBalloons", m_bUseBalloons);
    // Turning balloons off also removes those that already exist, not just future ones.
    if (!m_bUseBalloons) DelAllBalloons(true);
    UpdateUser([this](CUserSettings& s) { s.m_bShowNames = m_bShowNames != 0; });
    // The scene and the view each keep their own copy of the flag and either may be absent, so
    // both are updated separately from the user settings.
    if (CScene* pScene = TheScene()) pScene->m_bShowNames = m_bShowNames != 0;
    if (CTessarandView* pView = CTessarandView::Get()) pView->m_bShowNames = m_bShowNames != 0;
    PutFlag("ShowNames", m_bShowNames);
    UpdateUser([this](CUserSettings& s) { s.m_bSmallThumbs = m_bSmallThumbs != 0; });
    PutFlag("SmallThumbs", m_bSmallThumbs);
}

// ---- advanced display ----

void COptionsDispAdv::Load() {
    m_bNoFilter = UserSettings().m_bNoFilter;
    if (IOptionsControls* pControls = Controls()) {
        std::vector<std::string> items;
        for (const CRendererEntry& entry : kRendererEntries) items.emplace_back(entry.pszText);
        pControls->SetItems(kOptDispAdvRenderer, items);
    }
    // The software entry is the starting point and stays when no plug-in is bound or the stored
    // file name matches neither plug-in type.
    m_nRenderer = kRendererSoftware;
    m_nEntry = 0;
    if (!ScenePort()->RendererBound()) return;
    const std::string strUse = RegGetProductString(kSettings, kExtRenderToUse);
    if (SameNoCase(strUse, RendererFile(kRendererPlugin8))) {
        m_nRenderer = kRendererPlugin8;
        m_nEntry = 1;
    } else if (SameNoCase(strUse, RendererFile(kRendererPlugin9))) {
        // The list has no entry for it: nothing shows selected and the choice stays.
        m_nRenderer = kRendererPlugin9;
        m_nEntry = -1;
    }
}

void COptionsDispAdv::Exchange(COptionsExchange& dx) { dx.Check(kOptDispAdvNoFilter, m_bNoFilter); }

// Exchange carries only the check box, so the list's selection is set here from the entry Load
// worked out.
void COptionsDispAdv::AfterInit() {
    if (IOptionsControls* pControls = Controls()) pControls->SetPos(kOptDispAdvRenderer, m_nEntry);
}

void COptionsDispAdv::OnCommand(int nId) {
    if (nId != kOptDispAdvRenderer || !Controls()) return;
    const int nEntry = Controls()->GetPos(kOptDispAdvRenderer);
    // A position outside the table, such as -1 for no selection, leaves the earlier choice alone.
    // This keeps type 9, which has no entry, until the user picks something from the list.
    if (nEntry >= 0 && size_t(nEntry) < std::size(kRendererEntries)) {
        m_nEntry = nEntry;
        m_nRenderer = kRendererEntries[nEntry].nType;
    }
}

void COptionsDispAdv::Apply() {
    UpdateUser([this](CUserSettings& s) { s.m_bNoFilter = m_bNoFilter != 0; });
    PutFlag("NoFilter", m_bNoFilter);
    // The renderer is chosen at start-up: the change takes effect at the next start.
    if (m_nRenderer == kRendererSoftware) {
        // Only the switch is written; the file name stored under kExtRenderToUse stays as it was.
        RegPutProductString(kSettings, kExtRender, "0");
    } else if (m_nRenderer == kRendererPlugin8 || m_nRenderer == kRendererPlugin9) {
        RegPutProductString(kSettings, kExtRender, "1");
        // The type is stored as its file name, and Load compares that name with each type's file
        // to find the type again.
        RegPutProductString(kSettings, kExtRenderToUse, RendererFile(m_nRenderer));
    }
    std::shared_ptr<IScenePort> pScene = ScenePort();
    // Unlike the renderer choice, the filter flag takes effect now: a bound plug-in gets 1 or 0 in
    // the signal's handle argument.
    if (pScene->RendererBound())
        pScene->PluginSignal(PluginHandle(m_bNoFilter ? 1 : 0), kRendererSignalNoFilter);
}

// ---- style ----

std::string StyleListName(std::string_view strItem) {
    // Either kind of slash ends the folder part: "a/b\Blue" becomes "Blue".
    const size_t nSlash = strItem.find_last_of("\\/");
    if (nSlash != std::string_view::npos) strItem.remove_prefix(nSlash + 1);
    const std::string_view strExt = kAgencyItemTypes[kAgencySTY].m_strExtension;
    // The name must be longer than the extension, so an item that consists of nothing else is kept
    // and the list gets no blank entry. Case does not matter in the comparison.
    if (strItem.size() > strExt.size() &&
        SameNoCase(strItem.substr(strItem.size() - strExt.size()), strExt))
        strItem.remove_suffix(strExt.size());
    return std::string(strItem);
}

// The first match wins even when a later entry is equal: searching "Blue" in "Blue Sky", "Blue"
// gives 0. The size test comes first, so entries shorter than the text are passed over.
int32_t FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view strPrefix) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& strEntry = entries[i];
        if (strEntry.size() >= strPrefix.size() &&
            SameNoCase(std::string_view(strEntry).substr(0, strPrefix.size()), strPrefix))
            return int32_t(i);
    }
    return -1;
}

void COptionsStyle::Load() {
    m_strLastStyle = RegGetString(kSelections, kLastStyle, kStyleDefault);
    m_strSelected = m_strLastStyle;
    // Cleared first so that loading again does not double the names. m_names and the list's items
    // must stay in the same order, because Exchange uses the list position as an index into
    // m_names.
    m_names.clear();
    std::vector<std::string> items;
    if (const CAgency* pAgency = TheAgency()) pAgency->ListItems(kAgencySTY, items, false);
    for (const std::string& strItem : items) m_names.push_back(StyleListName(strItem));
    if (IOptionsControls* pControls = Controls()) pControls->SetItems(kOptStyleList, m_names);
}

void COptionsStyle::Exchange(COptionsExchange& dx) {
    IOptionsControls* pControls = Controls();
    if (!pControls) return;
    if (dx.Saving()) {
        const int nEntry = pControls->GetPos(kOptStyleList);
        // With nothing selected the name becomes empty, and Apply then leaves the current style as
        // it is.
        m_strSelected =
            nEntry >= 0 && size_t(nEntry) < m_names.size() ? m_names[size_t(nEntry)] : std::string();
    } else {
        pControls->SetPos(kOptStyleList, FindEntryWithPrefix(m_names, m_strSelected));
    }
}

void COptionsStyle::Apply() {
    if (m_strSelected.empty()) return;
    // Compared with the name stored now, not with m_strLastStyle from Load, so a style changed
    // while the dialog was open is taken into account. Loading is skipped when the style is
    // already the current one.
    if (SameNoCase(m_strSelected, RegGetString(kSelections, kLastStyle))) return;
    // The loader keeps the name as the last style and tells the open windows.
    LoadUIStyle(m_strSelected.c_str());
}
