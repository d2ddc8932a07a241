#pragma once

// The room-dialog items' drawing and child controls on the toolkit, installed while the window
// library is linked; the display tests reach the controls through these.
#include <string>
#include <vector>

#include <wx/window.h>

#include "ui/windows/roomdialog/RoomDlgItems.h"

// The lines a text breaks into at blanks within nWidth pixels of the font's (1252 text).
std::vector<std::string> RoomDlgWrapLines(const wxFont& font, const std::string& strText,
                                          int32_t nWidth);
// The control window of an item with one; null otherwise.
wxWindow* RoomDlgControlWindow(CRoomDlgItem& item);
