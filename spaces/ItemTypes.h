#pragma once

// The agency's item types, from the one table in ItemTypes.inc.
#include <array>
#include <cstdint>
#include <string_view>

struct CAgencyItemType {
    int32_t m_nIndex;
    std::string_view m_strTag;
    std::string_view m_strExtension;
    std::string_view m_strConstant;  // the script constant, empty for none
};

inline constexpr CAgencyItemType kAgencyItemTypes[] = {
#include "spaces/ItemTypes.inc"
};
inline constexpr int32_t kAgencyTypeCount = int32_t(std::size(kAgencyItemTypes));

// The indices the agency's own operations use.
inline constexpr int32_t kAgencyGRD = 0;
inline constexpr int32_t kAgencyBMP = 1;
inline constexpr int32_t kAgencySRF = 2;
inline constexpr int32_t kAgencySPR = 3;
inline constexpr int32_t kAgencyROM = 4;
inline constexpr int32_t kAgencySPC = 7;
inline constexpr int32_t kAgencyOUT = 9;
inline constexpr int32_t kAgencyJPG = 10;
inline constexpr int32_t kAgencySTY = 11;
inline constexpr int32_t kAgencyVTG = 14;

static_assert(kAgencyTypeCount == 15);
static_assert(kAgencyItemTypes[kAgencyJPG].m_strTag == "JPG");
static_assert(kAgencyItemTypes[kAgencyVTG].m_strTag == "VTG");

// Location modes of an item's folder.
inline constexpr int32_t kAgencyUser = 0;    // the user's type folder
inline constexpr int32_t kAgencyCD = 1;      // the art folder of the installation CD
inline constexpr int32_t kAgencySystem = 2;  // a letter folder of system textures
