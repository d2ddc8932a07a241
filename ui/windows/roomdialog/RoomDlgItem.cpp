/*
 * Supplies the neutral behaviour an item falls back on where its kind overrides nothing: paints
 * report success, input and notifications are dropped, and the remaining answers mean no redraw,
 * no control or no list.
 */
#include "ui/windows/roomdialog/RoomDlgItem.h"

#include <utility>

CRoomDlgItem::CRoomDlgItem(const std::array<int32_t, 4>& rect, std::string strCaption)
    : m_rect(rect), m_strCaption(std::move(strCaption)) {}

CRoomDlgItem::~CRoomDlgItem() = default;

// Overrides call this before anything else, because their handlers reach the dialog through
// m_pDialog, which is null until then.
int CRoomDlgItem::Attach(CRoomDialog& dialog) {
    m_pDialog = &dialog;
    return 1;
}

int CRoomDlgItem::Paint(const CRoomDlgPicture&) { return 1; }
void CRoomDlgItem::OnControl(intptr_t) {}
void CRoomDlgItem::OnButtonDown(uint32_t, int32_t, int32_t) {}
void CRoomDlgItem::OnButtonUp(uint32_t, int32_t, int32_t) {}
void CRoomDlgItem::OnMouseMove(uint32_t, int32_t, int32_t) {}
void CRoomDlgItem::OnUnused1(uint32_t, int32_t, int32_t) {}
void CRoomDlgItem::OnUnused2(uint32_t, int32_t, int32_t) {}
int CRoomDlgItem::OnMouseLeave(uintptr_t, intptr_t) { return 0; }
int CRoomDlgItem::OnMouseHover(uintptr_t, intptr_t) { return 0; }
void CRoomDlgItem::TakeFocus() {}
int CRoomDlgItem::Change(const CRoomDlgRequest&) { return 0; }
uint32_t CRoomDlgItem::GetControl() { return 0; }
void CRoomDlgItem::AddEntry(const std::string&) {}
void CRoomDlgItem::Refresh() {}
void CRoomDlgItem::Say(const std::string&) {}
int32_t CRoomDlgItem::ListControl(CRoomDlgRequest&) { return -1; }

// Right and bottom edges are outside, as a window rectangle's are.
bool CRoomDlgItem::Contains(int32_t x, int32_t y) const {
    // With {10, 10, 20, 20}, x 10 to 19 is inside and 20 is not; an empty or reversed rectangle
    // holds no point.
    return x >= m_rect[0] && x < m_rect[2] && y >= m_rect[1] && y < m_rect[3];
}
