// Drop-down labels come from scripts: any label must parse, and any list of them must measure
// and hit-test without faults, every row found being a labelled row inside the menu.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/toolkit/skin/SkinMenu.h"

namespace {

class CVariableMeasurer : public ISkinMenuMeasurer {
public:
    int32_t TextWidth(EStyleFont, std::string_view strText) override {
        int32_t n = 0;
        for (char ch : strText) n += 1 + uint8_t(ch) % 9;
        return n;
    }
    int32_t TextHeight(EStyleFont, std::string_view strText) override {
        return 8 + int32_t(strText.size() % 7);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t nGap = data[0] % 16;
    const int32_t nCheck = data[1] % 32;
    std::vector<CDropMenuItem> items;
    std::string strLabel;
    // Lines are labels; a line starting with NUL is a separator.
    for (size_t i = 2; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            strLabel += char(data[i]);
            continue;
        }
        CDropMenuItem item;
        if (!strLabel.empty() && strLabel[0] == '\0')
            item.m_bSeparator = true;
        else
            item = ParseDropMenuLabel(strLabel);
        if (item.m_strText.find('\t') != std::string::npos) std::abort();
        items.push_back(item);
        strLabel.clear();
    }
    CVariableMeasurer measurer;
    const CDropMenuSize ms = MeasureDropMenu(items, measurer, nCheck, nGap);
    if (ms.cx < 75 + nCheck + 2 * nGap + 4 || ms.cy < 2 * nGap) std::abort();
    for (int32_t y = -2; y < ms.cy + 2; y += 3) {
        const int32_t nRow = DropMenuRowAt(items, ms, {ms.cx / 2, y});
        if (nRow < -1 || nRow >= int32_t(items.size())) std::abort();
        if (nRow >= 0 && items[size_t(nRow)].m_bSeparator) std::abort();
    }
    return 0;
}
