/*
 * Gives out handle-table numbers for cursors and makes one of them current. Both loaders look in
 * g_handles first, and otherwise build a wxCursor and pass it to Keep, which enters it in the
 * table and remembers its handle. A failed load returns 0 and is not remembered, so the next call
 * tries again.
 */
#include "ui/toolkit/cursors/Cursors_ui.h"

#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/ResourcePack.h"
#include "platform/process/HandleTable.h"
#include "ui/toolkit/cursors/StockCursors.h"

namespace {

// The handle of each cursor loaded so far, by "N" + name or "S" + stock number.
std::map<std::string, uint32_t> g_handles;
uint32_t g_nCurrent = 0;

wxStockCursor WxStock(EStockCursor cursor) {
    switch (cursor) {
        case EStockCursor::Arrow: return wxCURSOR_ARROW;
        case EStockCursor::IBeam: return wxCURSOR_IBEAM;
        case EStockCursor::Wait: return wxCURSOR_WAIT;
        case EStockCursor::Cross: return wxCURSOR_CROSS;
        case EStockCursor::SizeAll: return wxCURSOR_SIZING;
        case EStockCursor::SizeNWSE: return wxCURSOR_SIZENWSE;
        case EStockCursor::SizeNESW: return wxCURSOR_SIZENESW;
        case EStockCursor::SizeWE: return wxCURSOR_SIZEWE;
        case EStockCursor::SizeNS: return wxCURSOR_SIZENS;
        case EStockCursor::NotAllowed: return wxCURSOR_NO_ENTRY;
        case EStockCursor::ArrowWait: return wxCURSOR_ARROWWAIT;
        case EStockCursor::QuestionArrow: return wxCURSOR_QUESTION_ARROW;
    }
    // Reached only by a value outside the enumeration, since each enumerator has its case.
    return wxCURSOR_ARROW;
}

uint32_t Keep(const std::string& strKey, std::shared_ptr<wxCursor> pCursor) {
    if (!pCursor || !pCursor->IsOk()) return 0;
    const uint32_t h = platform::HandleTable().Add(kCursorHandleClass, std::move(pCursor));
    if (h) g_handles[strKey] = h;
    return h;
}

std::optional<uint32_t> Known(const std::string& strKey) {
    auto it = g_handles.find(strKey);
    if (it == g_handles.end()) return std::nullopt;
    return it->second;
}

}  // namespace

uint32_t LoadNamedCursorHandle(const std::string& strName) {
    // The prefixes keep the two kinds apart in one map: a resource named 5 has the key N5, a stock
    // cursor 5 the key S5.
    const std::string strKey = "N" + strName;
    if (std::optional<uint32_t> h = Known(strKey)) return *h;
    const std::optional<std::string> data = platform::ResourceData("CURSOR", strName);
    if (!data || data->empty()) return 0;
    if (wxImage::GetHandlers().GetCount() <= 1) wxInitAllImageHandlers();
    // The stream reads from data without copying it, so data must outlive it.
    wxMemoryInputStream in(data->data(), data->size());
    wxImage image;
    {
        // A picture the toolkit cannot read is not a cursor; its complaint is not the user's.
        wxLogNull quiet;
        if (!image.LoadFile(in, wxBITMAP_TYPE_ANY) || !image.IsOk()) return 0;
    }
    return Keep(strKey, std::make_shared<wxCursor>(image));
}

uint32_t LoadStockCursorHandle(uint32_t nId) {
    const wxStockCursor stock = WxStock(StockCursorOf(nId));
    // The key uses the translated cursor, not nId, so all numbers that end up as the arrow share
    // one handle.
    const std::string strKey = "S" + std::to_string(int(stock));
    if (std::optional<uint32_t> h = Known(strKey)) return *h;
    return Keep(strKey, std::make_shared<wxCursor>(stock));
}

uint32_t SetCurrentCursorHandle(uint32_t nHandle) {
    const uint32_t nPrevious = g_nCurrent;
    std::shared_ptr<wxCursor> pCursor =
        platform::HandleTable().Get<wxCursor>(nHandle, kCursorHandleClass);
    // A handle that yields no cursor is recorded as 0, so a later call never reports it as the
    // previous one.
    g_nCurrent = pCursor ? nHandle : 0;
    wxSetCursor(pCursor ? *pCursor : wxNullCursor);
    return nPrevious;
}

void ReleaseCursorHandles() {
    // The default cursor is set before the handles are freed, so the current cursor does not
    // outlast its handle. Clearing the map makes later loads create new handles instead of
    // returning freed ones.
    wxSetCursor(wxNullCursor);
    g_nCurrent = 0;
    for (const auto& [strKey, h] : g_handles) platform::HandleTable().Free(h);
    g_handles.clear();
}
