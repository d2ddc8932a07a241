#pragma once

// The display, advanced display and style pages of the options dialog. The three font buttons
// of the display page take effect as soon as a font is chosen; everything else is applied by
// the dialog's OK.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/windows/options/OptionsPage.h"

inline constexpr uint32_t kTplOptionsDisp = 513;
inline constexpr uint32_t kTplOptionsDispAdv = 514;
inline constexpr uint32_t kTplOptionsStyle = 515;

// Controls of the display page.
inline constexpr int kOptDispBalloons = 1258;
inline constexpr int kOptDispNames = 1274;
inline constexpr int kOptDispSmallThumbs = 1294;
inline constexpr int kOptDispBalloonFont = 1231;
inline constexpr int kOptDispMessageFont = 1277;
inline constexpr int kOptDispNamesFont = 1275;
inline constexpr char kOptDispDefaultFont[] = "Arial,12";

// The font chooser of the display page: runs the chooser on "Fonts"\<name> (or the default)
// and stores a chosen font; 1 when one was chosen. The window library installs the toolkit's;
// without one nothing is chosen.
using OptionsFontChooser = std::function<int(std::string_view strName, std::string_view strDefault)>;
OptionsFontChooser SetOptionsFontChooser(OptionsFontChooser fnChooser);

class COptionsDisp : public COptionsPage {
public:
    COptionsDisp() : COptionsPage(kTplOptionsDisp) {}
    void Apply() override;
    // A font button: the chooser, then the chosen font read back and applied at once.
    void OnCommand(int nId) override;

    int32_t m_bUseBalloons = 0;
    int32_t m_bShowNames = 0;
    int32_t m_bSmallThumbs = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

// Controls of the advanced display page.
inline constexpr int kOptDispAdvNoFilter = 1341;
inline constexpr int kOptDispAdvRenderer = 1315;
inline constexpr int kOptDispAdvLabel = 1342;
// Product-wide "Settings" keys of the renderer choice.
inline constexpr char kExtRender[] = "ExtRender2";
inline constexpr char kExtRenderToUse[] = "ExtRenderToUse2";
// The plug-in's signal that carries the no-filter flag.
inline constexpr int32_t kRendererSignalNoFilter = 5;

// The renderer list's entries and their item data (the renderer type).
struct CRendererEntry {
    const char* pszText;
    int32_t nType;
};
inline constexpr CRendererEntry kRendererEntries[] = {{"Software Renderer", 0},
                                                      {"DirectX 8 Renderer", 8}};

class COptionsDispAdv : public COptionsPage {
public:
    COptionsDispAdv() : COptionsPage(kTplOptionsDispAdv) {}
    void Apply() override;
    // A selection change of the renderer list: the choice becomes the entry's type.
    void OnCommand(int nId) override;

    int32_t m_bNoFilter = 0;
    int32_t m_nRenderer = 0;  // 0 software, 8 or 9 a plug-in type

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
    void AfterInit() override;

private:
    // The list's entry to select: -1 for none (a type without an entry).
    int32_t m_nEntry = 0;
};

// The style page's list, filling the page.
inline constexpr int kOptStyleList = 1286;
inline constexpr char kStyleDefault[] = "STANDARD";

class COptionsStyle : public COptionsPage {
public:
    COptionsStyle() : COptionsPage(kTplOptionsStyle) {}
    void Apply() override;

    std::string m_strLastStyle;
    std::string m_strSelected;
    const std::vector<std::string>& Names() const { return m_names; }

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;

private:
    std::vector<std::string> m_names;
};

// A style item's name as the list shows it: without folder and ".style".
std::string StyleListName(std::string_view strItem);
// The first entry beginning with the text, case ignored (the list's own string selection);
// -1 when none does.
int32_t FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view strPrefix);
