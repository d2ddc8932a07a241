/*
 * Holds the picker's list, selection and picture, and turns user input into notices through a
 * callback. Fill builds the list from the agency's paints, and later calls look names up in it
 * without regard to case. The selection is an index into that list, or -1 for none, so removing an
 * entry must adjust it. Choosing a paint loads its picture before the callback runs. The paint
 * colour is separate state, shared by the whole program.
 */
#include "ui/windows/texpicker/TexPicker.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/text/Text1252.h"
#include "spaces/Agency.h"

namespace {

// Atomic, so a reader on another thread gets a whole colour, old or new.
std::atomic<uint32_t> g_nPaintColor{0};

// Cuts at the last dot only: "a.b.jpg" gives "a.b", and a name without a dot comes back unchanged.
std::string WithoutExtension(const std::string& strName) {
    const size_t nDot = strName.rfind('.');
    return nDot == std::string::npos ? strName : strName.substr(0, nDot);
}

}  // namespace

std::array<int32_t, 2> TexPickerSize() {
    return {100 + 2 * kTexPickerMargin, kTexPickerListHeight + 102 + 2 * kTexPickerMargin};
}

std::array<int32_t, 4> TexPickerPictureRect() {
    return {kTexPickerMargin, kTexPickerMargin, 100, 100};
}

uint32_t TexPaintColor() { return g_nPaintColor.load(); }
// The mask drops the top byte: 0xFF102030 is stored as 0x102030.
void SetTexPaintColor(uint32_t cr) { g_nPaintColor.store(cr & 0xFFFFFF); }

// The agency is borrowed and must outlive this object; when it is null, the list holds just the
// no-texture entry and no picture loads.
CTexPickerLogic::CTexPickerLogic(const CAgency* pAgency, std::string strNoTexture,
                                 uint32_t nFlags, Notify fnNotify)
    : m_pAgency(pAgency),
      m_strNoTexture(strNoTexture.substr(0, kTexPickerTextMax)),
      m_bSorted(!(nFlags & kTexPickerUnsorted)),
      m_fnNotify(std::move(fnNotify)) {}

void CTexPickerLogic::Add(const std::string& strName) {
    if (!m_bSorted) {
        m_entries.push_back(strName);
        return;
    }
    // A sorted list puts a new entry in its place, ignoring case.
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), strName,
                               [](const std::string& a, const std::string& b) {
                                   // upper_bound needs the list already in this order, and it
                                   // places an equal name after those present, so duplicates stay.
                                   return platform::AnsiCompareNoCase(a, b) < 0;
                               });
    m_entries.insert(it, strName);
}

int32_t CTexPickerLogic::Find(const std::string& strName) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (platform::AnsiCompareNoCase(m_entries[i], strName) == 0) return int32_t(i);
    return -1;
}

void CTexPickerLogic::Load(const std::string& strName) {
    m_picture = DIBHandle();
    if (m_pAgency) m_picture = m_pAgency->LoadTextureDib((strName + ".JPG").substr(0, 260));
}

void CTexPickerLogic::Fill() {
    m_entries.clear();
    if (m_pAgency)
        for (const std::string& strName : m_pAgency->ListPaints()) Add(WithoutExtension(strName));
    Add(m_strNoTexture);
    m_nSelection = 0;
}

// An unknown name changes nothing and sends nothing. A match is reported in the list's own
// spelling, not the caller's.
void CTexPickerLogic::Select(const std::optional<std::string>& name) {
    if (!name) {
        m_picture = DIBHandle();
        m_nSelection = 0;
        return;
    }
    const int32_t n = Find(*name);
    if (n < 0) return;
    m_nSelection = n;
    Load(m_entries[size_t(n)]);
    if (m_fnNotify) m_fnNotify({m_entries[size_t(n)], 0});
}

void CTexPickerLogic::Remove(const std::string& strName) {
    const int32_t n = Find(strName);
    if (n < 0) return;
    m_entries.erase(m_entries.begin() + n);
    // Keeps the selection on the same entry: with 3 selected, removing 1 makes it 2, removing 3
    // makes it -1, and removing 5 leaves it.
    if (m_nSelection == n) m_nSelection = -1;
    else if (m_nSelection > n) --m_nSelection;
}

void CTexPickerLogic::OnSelChange(int32_t nEntry) {
    // Cleared first, so the early returns below leave no picture behind.
    m_picture = DIBHandle();
    m_nSelection = nEntry >= 0 && nEntry < int32_t(m_entries.size()) ? nEntry : -1;
    const std::string strText =
        m_nSelection < 0 ? std::string() : m_entries[size_t(m_nSelection)].substr(0, kTexPickerTextMax);
    if (strText.empty()) return;
    // Both sides were cut to kTexPickerTextMax, so a long no-texture text still matches.
    if (strText == m_strNoTexture) {
        if (m_fnNotify) m_fnNotify({std::nullopt, 0});
        return;
    }
    Load(strText);
    if (m_fnNotify) m_fnNotify({strText, 0});
}

void CTexPickerLogic::OnButtonDown() {
    if (!m_fnNotify) return;
    if (m_nSelection == 0) {
        m_fnNotify({std::nullopt, 1});
        return;
    }
    // Without a selection the name is present but empty, which differs from the nullopt that means
    // no texture.
    m_fnNotify({m_nSelection < 0 ? std::string() : m_entries[size_t(m_nSelection)], 1});
}
