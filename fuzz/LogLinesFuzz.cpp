// Chat lines come from peers, scripts and servants; the font text from settings. Cutting a line
// never reads outside the text, a composed line stays within its limit, the ring never shows more
// than its size less one, and a font text always gives a size of at least 1.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/windows/LogView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t nKind = int32_t(data[0] % 14);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string strFace;
    int32_t nPoints = 0;
    ParseLogFont(text, strFace, nPoints);
    if (nPoints < 1 || strFace.size() > text.size()) abort();

    CLogView view(false);
    view.m_bShowName = (data[0] & 0x10) != 0;
    view.m_bShowTime = (data[0] & 0x20) != 0;
    for (int i = 0; i < 3; ++i) view.AddLines(text, 0, nKind, int32_t(data[0] % 16));
    view.AppendToNewest(text.substr(0, 64));
    const size_t nShown = view.ShownSlots().size();
    if (nShown > 0 && nShown + 1 > view.Ring().size()) abort();
    for (const LogEntry& entry : view.Ring()) {
        if (entry.m_nLength != int32_t(entry.m_strText.size())) abort();
        if (entry.m_strText.size() > kLogLineMax - 1 + 64) abort();
    }
    return 0;
}
