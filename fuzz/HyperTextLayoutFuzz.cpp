// Hypertext comes from scripts and from peers: any text must lay out without faults, every run
// within its buffer and every link index pointing at a target.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/toolkit/text/HyperTextLayout.h"

namespace {

// Characters of different widths, so that runs wrap at many places.
class CVariableMeasurer : public CHyperTextMeasurer {
public:
    explicit CVariableMeasurer(int32_t nLine) : m_nLine(nLine) {}
    int32_t TextWidth(std::string_view strRun) override {
        int32_t n = 0;
        for (char ch : strRun) n += 1 + uint8_t(ch) % 9;
        return n;
    }
    int32_t LineHeight() override { return m_nLine; }

private:
    int32_t m_nLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int32_t nWidth = int32_t(data[0]) * 8;
    int32_t nHeight = int32_t(data[1]) * 4;
    CVariableMeasurer measurer(data[2] % 40);
    std::string strText(reinterpret_cast<const char*>(data + 3), size - 3);
    CHyperTextLayout layout = LayoutHyperText(strText.c_str(), nWidth, nHeight, measurer);
    for (const HyperTextItem& item : layout.m_items) {
        if (item.m_strText.size() > kHyperTextMaxRun) std::abort();
        if (item.m_nLink >= int32_t(layout.m_links.size())) std::abort();
        if (item.m_nKind == kHyperTextRun && item.m_strText.empty()) std::abort();
        if (item.m_nRight < item.m_nLeft || item.m_nBottom < item.m_nTop) std::abort();
    }
    for (const std::string& strTarget : layout.m_links)
        if (strTarget.size() > kHyperTextMaxTarget + 2) std::abort();
    return 0;
}
