#pragma once

// The general, advanced, agent, transfer and chat pages of the options dialog. Each loads its
// values when its window is made (program-wide values where a module keeps its own copy, else
// the stored text) and stores them in its apply step; a module that keeps a copy gets the new
// value first, so the change takes effect without a restart.
#include <cstdint>
#include <string>

#include "ui/windows/options/OptionsPage.h"

// Templates.
inline constexpr uint32_t kTplOptionsGen = 451;
inline constexpr uint32_t kTplOptionsGenAdv = 497;
inline constexpr uint32_t kTplOptionsAgent = 453;
inline constexpr uint32_t kTplOptionsXfer = 517;
inline constexpr uint32_t kTplOptionsChat = 520;

// Controls of the general page.
inline constexpr int kOptGenRemoteURL = 1232;
inline constexpr int kOptGenAltShortcuts = 1230;
inline constexpr int kOptGenCamMove = 1244;
inline constexpr int kOptGenTelegrams = 1245;
inline constexpr int kOptGenRestoreOnVisitor = 1257;
inline constexpr int kOptGenActorAutoAcquire = 1315;
inline constexpr int kOptGenFurnDownload = 1316;

class COptionsGen : public COptionsPage {
public:
    COptionsGen() : COptionsPage(kTplOptionsGen) {}
    void Apply() override;

    int32_t m_bRemoteURLOpen = 0;
    int32_t m_bAltShortcuts = 0;
    int32_t m_bCamMove = 0;
    int32_t m_bTelegrams = 0;
    int32_t m_bRestoreOnVisitor = 0;
    int32_t m_bActorAutoAcquire = 0;
    int32_t m_bFurnDownload = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

// Controls of the advanced general page.
inline constexpr int kOptAdvUser = 1288;
inline constexpr int kOptAdvTemplate = 181;
inline constexpr int kOptAdvOutfit = 1079;
inline constexpr int kOptAdvFurnSubstitute = 1291;
inline constexpr int kOptAdvNoOverwrite = 1313;

class COptionsGenAdv : public COptionsPage {
public:
    COptionsGenAdv() : COptionsPage(kTplOptionsGenAdv) {}
    void Apply() override;

    std::string m_strDefOutfit;
    std::string m_strDefTemplate;
    int32_t m_bAdvancedUser = 0;
    int32_t m_bFurnSubstitute = 0;
    int32_t m_bNoOverwrite = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

// Controls of the agent page; its settings lie in the section "Pet".
inline constexpr int kOptPetName = 176;
inline constexpr int kOptPetExclude = 1241;
inline constexpr int kOptPetPic = 1239;
inline constexpr int kOptPetSnd = 1184;
inline constexpr int kOptPetTxt = 1240;
inline constexpr int kOptPetScanDepth = 1242;
inline constexpr int kOptPetMaxDLSpace = 1243;
inline constexpr char kPetSection[] = "Pet";
// The FUNCTION told after the agent's settings were stored, when the source store holds one.
inline constexpr char kPetChangedFunction[] = "__PetOptionChanged";

class COptionsAgent : public COptionsPage {
public:
    COptionsAgent() : COptionsPage(kTplOptionsAgent) {}
    void Apply() override;

    int32_t m_nMaxDLSpace = 0;
    int32_t m_nScanDepth = 0;
    std::string m_strExcludeList;
    std::string m_strName;
    int32_t m_bPictures = 0;
    int32_t m_bSounds = 0;
    int32_t m_bTexts = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

// Controls of the transfer page: 1053 is enabled only while 1265 is on; 1264 always disabled.
inline constexpr int kOptXferOpenFile = 1265;
inline constexpr int kOptXferOpenQBX = 1053;
inline constexpr int kOptXferCache = 1263;
inline constexpr int kOptXferDisabled = 1264;

class COptionsXfer : public COptionsPage {
public:
    COptionsXfer() : COptionsPage(kTplOptionsXfer) {}
    void Apply() override;
    void OnCommand(int nId) override;

    int32_t m_bOpenXferedFile = 0;
    int32_t m_bOpenXferedQBXFile = 0;
    int32_t m_bUseXferCache = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
    void AfterInit() override;

private:
    void EnableActorPackages();
};

// Controls of the chat page; 1188 is the font button.
inline constexpr int kOptChatMental = 1281;
inline constexpr int kOptChatName = 176;
inline constexpr int kOptChatDate = 179;
inline constexpr int kOptChatTime = 1284;
inline constexpr int kOptChatAutoScroll = 1285;
inline constexpr int kOptChatWrite = 1283;
inline constexpr int kOptChatDaily = 1280;
inline constexpr int kOptChatDayLimit = 1279;
inline constexpr int kOptChatFlush = 1282;
inline constexpr int kOptChatFont = 1188;
// The log font's default here, while the log view itself falls back to "Arial,12".
inline constexpr char kOptChatDefaultFont[] = "Arial,8";

class COptionsChat : public COptionsPage {
public:
    COptionsChat() : COptionsPage(kTplOptionsChat) {}
    void Apply() override;
    // The font button: the chooser runs on the page's font text; an empty answer (cancelled)
    // keeps it. Nothing is stored until OK.
    void ChooseFont(const std::string& strChosen);

    std::string m_strFont;
    int32_t m_bDaily = 0;
    int32_t m_bShowDate = 0;
    int32_t m_nDayLimit = 0;
    int32_t m_bFlush = 0;
    int32_t m_bAutoScroll = 0;
    int32_t m_bShowMental = 0;
    int32_t m_bShowName = 0;
    int32_t m_bShowTime = 0;
    int32_t m_bWrite = 0;
    // What the last apply told the log view: whether log writing changed.
    bool m_bLastWriteChanged = false;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};
