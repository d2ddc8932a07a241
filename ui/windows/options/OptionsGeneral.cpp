/*
 * Holds the models of five option pages and turns their values into stored text and back. Load
 * fills the members, Exchange pairs each member with a control id for both directions, and Apply
 * writes the members out. Apply does not look at the controls, so an edit must have been exchanged
 * into the members before it. Flags are kept as 0 or 1 in int32_t members and stored as a single
 * digit. The agent page also calls a script function after storing, and the chat page makes the
 * log view read its settings again.
 */
#include "ui/windows/options/OptionsGeneral.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "scene/Scene.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "spaces/QfSpace.h"
#include "ui/windows/LogView.h"

namespace {

constexpr char kSettings[] = "Settings";

// Looks at the first character only: for '1', the texts "1" and "10" match, while an empty text, "
// 1" and "true" do not.
bool BeginsWith(const std::string& strText, char ch) { return !strText.empty() && strText[0] == ch; }

// A check box's stored text: on when it begins with "1".
int32_t StoredFlag(const char* pszSection, const char* pszName, const char* pszDef) {
    // The default is text too and passes the same test, so a default of "1" means on.
    return BeginsWith(RegGetString(pszSection, pszName, pszDef), '1') ? 1 : 0;
}

int32_t StoredNumber(const char* pszSection, const char* pszName, const char* pszDef) {
    // atol takes the leading digits and gives 0 where there are none: "12abc" is 12 and "abc" is
    // 0. The default stands in for a missing entry, not for an unreadable one.
    return int32_t(std::atol(RegGetString(pszSection, pszName, pszDef).c_str()));
}

const char* OneZero(int32_t bOn) { return bOn ? "1" : "0"; }
// The agent's flags use "3" for on, and its Load tests for that digit. A "1" written there would
// read back as off.
const char* ThreeZero(int32_t bOn) { return bOn ? "3" : "0"; }

void PutFlag(const char* pszName, int32_t bOn) { RegPutString(kSettings, pszName, OneZero(bOn)); }

void PutNumber(const char* pszSection, const char* pszName, int32_t nValue) {
    RegPutString(pszSection, pszName, std::to_string(nValue));
}

}  // namespace

// ---- general ----

void COptionsGen::Load() {
    const CUserSettings user = UserSettings();
    m_bRemoteURLOpen = user.m_bAllowRemoteURLOpen;
    m_bAltShortcuts = user.m_bAltShortcuts;
    // Any speed other than zero ticks the box, but Apply can only write 1.0 or 0.0. A value of 0.5
    // therefore becomes 1.0 once the page is applied.
    m_bCamMove = SceneState().dCamMove != 0.0;
    m_bTelegrams = user.m_bTelegrams;
    m_bRestoreOnVisitor = SpaceOptions().m_bRestoreOnVisitor;
    m_bActorAutoAcquire = user.m_bActorAutoAcquire;
    // Taken from the store, since this page passes the flag to no module; Apply likewise only
    // stores it.
    m_bFurnDownload = StoredFlag(kSettings, "FurnDownload", "1");
}

void COptionsGen::Exchange(COptionsExchange& dx) {
    dx.Check(kOptGenRemoteURL, m_bRemoteURLOpen);
    dx.Check(kOptGenAltShortcuts, m_bAltShortcuts);
    dx.Check(kOptGenCamMove, m_bCamMove);
    dx.Check(kOptGenTelegrams, m_bTelegrams);
    dx.Check(kOptGenRestoreOnVisitor, m_bRestoreOnVisitor);
    dx.Check(kOptGenActorAutoAcquire, m_bActorAutoAcquire);
    dx.Check(kOptGenFurnDownload, m_bFurnDownload);
}

void COptionsGen::Apply() {
    // Each value goes to the module that keeps a copy first, then to the store.
    auto user = [](auto fnSet) {
        CUserSettings s = UserSettings();
        fnSet(s);
        SetUserSettings(s);
    };
    user([this](CUserSettings& s) { s.m_bAllowRemoteURLOpen = m_bRemoteURLOpen != 0; });
    PutFlag("AllowRemoteURLOpen", m_bRemoteURLOpen);
    user([this](CUserSettings& s) { s.m_bAltShortcuts = m_bAltShortcuts != 0; });
    PutFlag("AltShortcuts", m_bAltShortcuts);
    user([this](CUserSettings& s) { s.m_bTelegrams = m_bTelegrams != 0; });
    PutFlag("Telegrams", m_bTelegrams);
    user([this](CUserSettings& s) { s.m_bActorAutoAcquire = m_bActorAutoAcquire != 0; });
    PutFlag("ActorAutoAcquire", m_bActorAutoAcquire);
    PutFlag("FurnDownload", m_bFurnDownload);
    const double dCamMove = m_bCamMove ? 1.0 : 0.0;
    // This value has three homes: the scene's state, the user settings and the store. Load reads
    // the scene's, so leaving that one out would make the page show the old choice when it is next
    // opened.
    SceneState().dCamMove = dCamMove;
    user([dCamMove](CUserSettings& s) { s.m_dCamMove = dCamMove; });
    PutFlag("CamMove", m_bCamMove);
    // Starts from the current options because SetSpaceOptions takes the whole structure; the
    // transfer page's two flags lie in it as well and must survive.
    CSpaceOptions options = SpaceOptions();
    options.m_bRestoreOnVisitor = m_bRestoreOnVisitor != 0;
    SetSpaceOptions(options);
    PutFlag("RestoreOnVisitor", m_bRestoreOnVisitor);
}

// ---- advanced general ----

void COptionsGenAdv::Load() {
    m_bAdvancedUser = StoredFlag(kSettings, "AdvancedUser", "0");
    m_strDefTemplate = RegGetString(kSettings, "DefActTemplate", "MARK");
    m_strDefOutfit = RegGetString(kSettings, "DefActOutfit", "RED");
    m_bFurnSubstitute = StoredFlag(kSettings, "FurnSubstitute", "0");
    // This one value goes through the product calls, here and in Apply. Both ends have to change
    // together, or the page would not read back what it wrote.
    m_bNoOverwrite = BeginsWith(RegGetProductString(kSettings, "NoOverwrite", "1"), '1') ? 1 : 0;
}

void COptionsGenAdv::Exchange(COptionsExchange& dx) {
    dx.Check(kOptAdvUser, m_bAdvancedUser);
    dx.Text(kOptAdvTemplate, m_strDefTemplate);
    dx.Text(kOptAdvOutfit, m_strDefOutfit);
    dx.Check(kOptAdvFurnSubstitute, m_bFurnSubstitute);
    dx.Check(kOptAdvNoOverwrite, m_bNoOverwrite);
}

void COptionsGenAdv::Apply() {
    PutFlag("AdvancedUser", m_bAdvancedUser);
    // Only the advanced flag is also handed to the user settings. The two texts and the other two
    // flags go to the store alone.
    CUserSettings s = UserSettings();
    s.m_bAdvancedUser = m_bAdvancedUser != 0;
    SetUserSettings(s);
    RegPutString(kSettings, "DefActTemplate", m_strDefTemplate);
    RegPutString(kSettings, "DefActOutfit", m_strDefOutfit);
    PutFlag("FurnSubstitute", m_bFurnSubstitute);
    RegPutProductString(kSettings, "NoOverwrite", OneZero(m_bNoOverwrite));
}

// ---- agent ----

void COptionsAgent::Load() {
    m_strName = RegGetString(kPetSection, "PetName", "Boomer");
    m_strExcludeList =
        RegGetString(kPetSection, "PetExcludeList", "LOGO,SIGN,BUTTON,ICON,BAN,THUMB,BACK");
    // Only a text beginning with "3" is on.
    m_bPictures = BeginsWith(RegGetString(kPetSection, "PetPic", "3"), '3') ? 1 : 0;
    m_bSounds = BeginsWith(RegGetString(kPetSection, "PetSnd", "0"), '3') ? 1 : 0;
    m_bTexts = BeginsWith(RegGetString(kPetSection, "PetTxt", "0"), '3') ? 1 : 0;
    m_nScanDepth = StoredNumber(kPetSection, "PetScanDepth", "1");
    m_nMaxDLSpace = StoredNumber(kPetSection, "PetMaxDLSpace", "100");
}

void COptionsAgent::Exchange(COptionsExchange& dx) {
    dx.Text(kOptPetName, m_strName);
    dx.Text(kOptPetExclude, m_strExcludeList);
    dx.Check(kOptPetPic, m_bPictures);
    dx.Check(kOptPetSnd, m_bSounds);
    dx.Check(kOptPetTxt, m_bTexts);
    // The limits 1 and 9 come in only with the exchange. Load takes the stored number as it is, so
    // a stored 20 does reach the member.
    dx.Number(kOptPetScanDepth, m_nScanDepth, 1, 9);
    dx.Number(kOptPetMaxDLSpace, m_nMaxDLSpace);
}

void COptionsAgent::Apply() {
    RegPutString(kPetSection, "PetName", m_strName);
    RegPutString(kPetSection, "PetExcludeList", m_strExcludeList);
    RegPutString(kPetSection, "PetPic", ThreeZero(m_bPictures));
    RegPutString(kPetSection, "PetSnd", ThreeZero(m_bSounds));
    RegPutString(kPetSection, "PetTxt", ThreeZero(m_bTexts));
    PutNumber(kPetSection, "PetScanDepth", m_nScanDepth);
    PutNumber(kPetSection, "PetMaxDLSpace", m_nMaxDLSpace);
    // No module reads the section: the scripts are told, when they want to be.
    const uint32_t nAtom = Symbols.Add(kPetChangedFunction);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // Without an atom or a source store there is nothing to call; the settings are already stored
    // by then.
    if (!nAtom || !pStore) return;
    const std::vector<uint16_t> functions = pStore->ListOf(kSourceFunction);
    // The list holds 16-bit atoms, so the atom is narrowed for the comparison, while the call
    // below gets it at full width. Looking first means that no call is made when the scripts do
    // not define the function.
    if (std::find(functions.begin(), functions.end(), uint16_t(nAtom)) == functions.end()) return;
    CPoly result;
    // Runs after all seven values were stored, so the function can read the new ones. It gets no
    // arguments, and its result is dropped.
    SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
}

// ---- transfer ----

void COptionsXfer::Load() {
    const CSpaceOptions options = SpaceOptions();
    m_bOpenXferedFile = options.m_bOpenXferedFile;
    m_bOpenXferedQBXFile = options.m_bOpenXferedQBXFile;
    m_bUseXferCache = UserSettings().m_bUseXferCache;
}

void COptionsXfer::Exchange(COptionsExchange& dx) {
    dx.Check(kOptXferOpenFile, m_bOpenXferedFile);
    dx.Check(kOptXferOpenQBX, m_bOpenXferedQBXFile);
    dx.Check(kOptXferCache, m_bUseXferCache);
}

// Sets the first enabled states. OnCommand answers only to later clicks, so without this the
// dependent box would not match the loaded value.
void COptionsXfer::AfterInit() {
    EnableActorPackages();
    if (IOptionsControls* pControls = Controls()) pControls->Enable(kOptXferDisabled, false);
}

void COptionsXfer::OnCommand(int nId) {
    if (nId != kOptXferOpenFile) return;
    // The click has changed only the control so far. Reading it into the member first matters:
    // when the user ticks the box, the member goes from 0 to 1 here, and only then does the next
    // call enable the dependent box.
    UpdateData(true);
    EnableActorPackages();
}

// Changes the enabled state and nothing else. The dependent flag keeps its value while its box is
// disabled, and Apply stores it as it stands.
void COptionsXfer::EnableActorPackages() {
    if (IOptionsControls* pControls = Controls())
        pControls->Enable(kOptXferOpenQBX, m_bOpenXferedFile != 0);
}

void COptionsXfer::Apply() {
    CSpaceOptions options = SpaceOptions();
    options.m_bOpenXferedFile = m_bOpenXferedFile != 0;
    SetSpaceOptions(options);
    PutFlag("OpenXferedFile", m_bOpenXferedFile);
    // Goes on with the same copy, so the second SetSpaceOptions carries the first flag's new value
    // too.
    options.m_bOpenXferedQBXFile = m_bOpenXferedQBXFile != 0;
    SetSpaceOptions(options);
    PutFlag("OpenXferedQBXFile", m_bOpenXferedQBXFile);
    // Read only at start-up: the flag is kept for the next one.
    CUserSettings s = UserSettings();
    s.m_bUseXferCache = m_bUseXferCache != 0;
    SetUserSettings(s);
    PutFlag("UseXFerCache", m_bUseXferCache);
}

// ---- chat ----

void COptionsChat::Load() {
    m_bShowMental = StoredFlag(kSettings, "ChatShowMental", "0");
    m_bShowName = StoredFlag(kSettings, "ChatShowName", "1");
    m_bShowDate = StoredFlag(kSettings, "ChatShowDate", "0");
    m_bShowTime = StoredFlag(kSettings, "ChatShowTime", "0");
    m_bAutoScroll = StoredFlag(kSettings, "LogWindowAutoScroll", "1");
    // Read as a number, unlike the flags around it: any value but zero is on, so "2" gives 1 and
    // "0" gives 0.
    m_bWrite = StoredNumber(kSettings, "LogWindowWrite", "1") != 0 ? 1 : 0;
    m_bDaily = StoredFlag(kSettings, "LogWindowDaily", "1");
    m_nDayLimit = StoredNumber(kSettings, "LogWindowDayLimit", "99999999");
    m_bFlush = StoredFlag(kSettings, "LogWindowFlush", "0");
    m_strFont = RegGetString("Fonts", "LogWndFont", kOptChatDefaultFont);
}

// The font has no line here because no control holds its text. It changes only through ChooseFont,
// and Apply stores whatever the member then contains.
void COptionsChat::Exchange(COptionsExchange& dx) {
    dx.Check(kOptChatMental, m_bShowMental);
    dx.Check(kOptChatName, m_bShowName);
    dx.Check(kOptChatDate, m_bShowDate);
    dx.Check(kOptChatTime, m_bShowTime);
    dx.Check(kOptChatAutoScroll, m_bAutoScroll);
    dx.Check(kOptChatWrite, m_bWrite);
    dx.Check(kOptChatDaily, m_bDaily);
    dx.Number(kOptChatDayLimit, m_nDayLimit);
    dx.Check(kOptChatFlush, m_bFlush);
}

void COptionsChat::ChooseFont(const std::string& strChosen) {
    if (!strChosen.empty()) m_strFont = strChosen;
}

void COptionsChat::Apply() {
    PutFlag("ChatShowMental", m_bShowMental);
    PutFlag("ChatShowName", m_bShowName);
    PutFlag("ChatShowDate", m_bShowDate);
    PutFlag("ChatShowTime", m_bShowTime);
    PutFlag("LogWindowAutoScroll", m_bAutoScroll);
    RegPutString("Fonts", "LogWndFont", m_strFont);
    // The stored text's first character against the new choice: only a change of log writing
    // makes the view open its file again.
    const bool bWasOn = BeginsWith(RegGetString(kSettings, "LogWindowWrite"), '1');
    m_bLastWriteChanged = bWasOn != (m_bWrite != 0);
    PutFlag("LogWindowWrite", m_bWrite);
    PutFlag("LogWindowDaily", m_bDaily);
    PutNumber(kSettings, "LogWindowDayLimit", m_nDayLimit);
    PutFlag("LogWindowFlush", m_bFlush);
    // Comes after all the writes, so that the view finds the new texts. With no main log view the
    // settings are merely stored.
    if (CLogView* pView = MainLogView()) pView->ReadSettings(m_bLastWriteChanged, false);
}
