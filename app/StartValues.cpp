/*
 * Fills the program-wide values that other modules read directly as globals or through the user
 * settings' record. The settings can be read early, but BindLanguageAtoms needs the symbol table
 * and BindEventAtoms also the open source store, so the start runs both after the script system's
 * step. Until then the atoms are 0, which means not bound.
 */
#include "app/StartValues.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/text/TextTools.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"

std::string g_strHostName;
uint32_t LanguageAtom = 0;
uint32_t GermanAtom = 0;
std::array<uint32_t, 26> EventRoutineAtoms{};
uint32_t CallButlerAtom = 0;

namespace {

bool Flag(const char* pszSection, const char* pszName, const char* pszDef) {
    // Only the first character counts: "1" and "10" are on, while "01", "true" and an empty text
    // are off.
    return RegGetString(pszSection, pszName, pszDef).starts_with("1");
}

int Number(const char* pszSection, const char* pszName, const char* pszDef) {
    // A text without leading digits gives 0, not the default.
    return std::atoi(RegGetString(pszSection, pszName, pszDef).c_str());
}

}  // namespace

void ReadGeneralSettings() {
    // Works on a copy of the current record, so the fields not read here keep their values when it
    // is written back.
    CUserSettings s = UserSettings();
    // "AccelBlt" is the scene's, which reads it when it is made.
    s.m_bShowMenu = Flag("Settings", "ShowMenu", "0");
    s.m_bAnimPhysics = Flag("Settings", "AnimPhysics", "0");
    s.m_bShowInternal = Flag("Settings", "ShowInternal", "0");
    // The setting turns internal mode on; a tool that runs in it already stays there.
    if (s.m_bShowInternal) ShowInternal = 1;
    s.m_bCDMode = Flag("Settings", "CDMode", "0");
    s.m_nMsgCleanInterval = Number("Settings", "MsgCleanInterval", "30000");
    s.m_nTimeOut = Number("Communication", "TimeOut", "300000");
    s.m_bAltShortcuts = Flag("Settings", "AltShortcuts", "0");
    s.m_bAllowRemoteURLOpen = Flag("Settings", "AllowRemoteURLOpen", "1");
    s.m_bTelegrams = Flag("Settings", "Telegrams", "1");
    std::string strFormat = RegGetString("Settings", "TimeFormat", "%m/%d/%y %I:%M %p");
    // The record keeps one character less than the start reads, as a user's activation does.
    s.m_strTimeFormat = strFormat.substr(0, std::min(kTimeFormatMax, kUserTimeFormatMax));
    SetUserSettings(s);
}

void BindLanguageAtoms() {
    std::optional<std::string> strLanguage = LoadResourceString(kLanguageString);
    LanguageAtom = strLanguage && !strLanguage->empty() ? Symbols.Add(strLanguage->c_str()) : 0;
    // Interned whatever the current language is, so that LanguageAtom can be compared with it.
    GermanAtom = Symbols.Add("GERMAN");
}

uint32_t EventRoutineAtom(std::string_view strName) {
    for (size_t i = 0; i < kEventRoutineNames.size(); ++i)
        if (kEventRoutineNames[i] == strName) return EventRoutineAtoms[i];
    // The same answer as for a known routine that the store lacks, so callers need a single test.
    return 0;
}

void BindEventAtoms() {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    std::vector<uint16_t> functions;
    // Without a store the list stays empty and the loop below sets every routine to 0.
    if (pStore) functions = pStore->ListOf(kSourceFunction);
    for (size_t i = 0; i < kEventRoutineNames.size(); ++i) {
        std::string strName(kEventRoutineNames[i]);
        uint32_t nAtom = Symbols.Add(strName.c_str());
        // The list holds 16-bit numbers, so the atom is narrowed to the same width for the
        // comparison.
        bool bThere = std::find(functions.begin(), functions.end(), uint16_t(nAtom)) !=
                      functions.end();
        // Written in both cases, so binding again also clears a routine whose function has left
        // the store.
        EventRoutineAtoms[i] = bThere ? nAtom : 0;
    }
}
