// The text form of a material arrives from the peers of a visit. An accepted text is written
// again, and what was written must parse back and write the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/Material.h"

namespace {

std::string WriteText(const CMaterial& m, int32_t nSection, const CPaintRecord* pPaint) {
    static std::vector<char> buf(1 << 20);
    m.ToText(buf.data(), buf.size(), nSection, pPaint);
    size_t nLength = strlen(buf.data());
    if (nLength >= buf.size() - 1) abort();  // no field is that long
    return std::string(buf.data(), nLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // Texts arrive as C strings.
    std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    text = text.substr(0, text.find('\0'));
    CMaterial m;
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    if (!m.FromText(text, pPaint, nSection)) {
        if (pPaint) abort();
        return 0;
    }
    std::string strFirst = WriteText(m, nSection, pPaint.get());
    CMaterial again;
    std::unique_ptr<CPaintRecord> pAgain;
    int32_t nSectionAgain = 0;
    if (!again.FromText(strFirst, pAgain, nSectionAgain)) abort();
    if (nSectionAgain != nSection || bool(pAgain) != bool(pPaint)) abort();
    if (WriteText(again, nSectionAgain, pAgain.get()) != strFirst) abort();
    return 0;
}
