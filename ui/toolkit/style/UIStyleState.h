#pragma once

// The style's program-wide state as the loader and the accessors share it (not for windows:
// they read through UIStyle.h).
#include <map>
#include <string>

#include "ui/toolkit/style/UIStyle.h"

struct CStyleNameLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};

struct CUIStyleState {
    std::array<uint32_t, kStyleColorCount> m_colors;
    std::array<std::shared_ptr<CStyleFont>, kStyleFontCount> m_fonts;
    std::array<int32_t, kStyleMetricCount> m_metrics;
    std::array<bool, kStyleSwitchCount> m_switches;
    std::array<CStyleSubPicture, kStylePictureCount> m_pictures;
    CStyleToolbars m_toolbars;
    CStylePictureSheet m_itemPics;
    CStylePictureSheet m_menuPics;
    std::string m_strLargeAVI;
    std::string m_strSmallAVI;
    std::map<std::string, CPinPicture, CStyleNameLess> m_pins;
    CStyleDrawObjects m_objects;
    std::string m_strLoadedPath;
    std::array<std::string, 2> m_styleNames;
};

CUIStyleState& UIStyleState();
// The five menu colours from the system's (white, palette-relative, for the disabled text).
void SetStyleMenuColors();
// The brush and four pens from the current colours.
void RenewStyleDrawObjects();
