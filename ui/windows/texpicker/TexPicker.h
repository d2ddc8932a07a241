#pragma once

// The texture picker's decisions without a display: its size, its list of the agency's paints
// with the no-texture entry, and what its messages, a selection change and a press tell the
// parent (notice 1538: a name or none, and 0 for a choice or 1 for the start of a drag).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"

class CAgency;

inline constexpr int32_t kTexPickerMargin = 1;
inline constexpr int32_t kTexPickerListId = 1033;
inline constexpr int32_t kTexPickerListHeight = 25;
inline constexpr int32_t kTexPickerListDrop = 70;
inline constexpr uint32_t kTexPickerUnsorted = 0x10000000;
inline constexpr uint32_t kTexPickerNotice = 1538;
inline constexpr size_t kTexPickerTextMax = 64;

// 100 + 2m by 25 + 102 + 2m.
std::array<int32_t, 2> TexPickerSize();
// The picture square (left, top, right, bottom).
std::array<int32_t, 4> TexPickerPictureRect();

// The program-wide paint colour (r | g << 8 | b << 16), shared with the painter.
uint32_t TexPaintColor();
void SetTexPaintColor(uint32_t cr);

struct CTexPickerNotice {
    std::optional<std::string> m_name;  // none: no texture
    int32_t m_nFlag = 0;
    bool operator==(const CTexPickerNotice&) const = default;
};

class CTexPickerLogic {
public:
    using Notify = std::function<void(const CTexPickerNotice&)>;
    CTexPickerLogic(const CAgency* pAgency, std::string strNoTexture, uint32_t nFlags, Notify fnNotify);

    bool Sorted() const { return m_bSorted; }
    const std::vector<std::string>& Entries() const { return m_entries; }
    int32_t Selection() const { return m_nSelection; }
    const DIBHandle& Picture() const { return m_picture; }

    // 1639: the agency's paints and the no-texture entry, entry 0 selected, nothing sent.
    void Fill();
    // 1636: select a name (case ignored) or, without one, entry 0 and no picture.
    void Select(const std::optional<std::string>& name);
    // 1637
    void Remove(const std::string& strName);
    // The list's selection changed to entry n.
    void OnSelChange(int32_t nEntry);
    // A mouse button pressed on the picker.
    void OnButtonDown();

private:
    void Add(const std::string& strName);
    int32_t Find(const std::string& strName) const;
    void Load(const std::string& strName);

    const CAgency* m_pAgency;
    std::string m_strNoTexture;
    bool m_bSorted;
    Notify m_fnNotify;
    std::vector<std::string> m_entries;
    int32_t m_nSelection = -1;
    DIBHandle m_picture;
};
