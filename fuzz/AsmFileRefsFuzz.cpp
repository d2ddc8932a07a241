// Assembly files come in downloaded outfit packages, and the packer turns the names of their
// lines into agency lookups. Every text must end; every name found is one token of at most a
// line, and a texture is never the plain-colour word or a size.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "actors/model/assembly/AsmContainer.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const AsmFileRef& ref : ScanAsmFileRefs(text)) {
        Check(ref.nItemType == kAsmItemSurface || ref.nItemType == kAsmItemComponent ||
              ref.nItemType == kAsmItemTexture);
        Check(!ref.strName.empty() && ref.strName.size() < kAsmFileLineMax);
        Check(ref.strName.find_first_of(" \t\r\n") == std::string::npos);
        Check(text.find(ref.strName) != std::string_view::npos);
        if (ref.nItemType == kAsmItemTexture) Check(ref.strName != "RGB");
    }
    return 0;
}
