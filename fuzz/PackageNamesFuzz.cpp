// Downloaded actor packages: the input is the package. The name check walks every storage and
// stream; whatever it accepts, the outfits named for the markers are plain names, and a name the
// check passed is plain. The name check alone takes the input as one name too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "net/download/PackageCheck.h"
#include "platform/storage/CompoundFile.h"
#include "platform/testing/HostControl.h"

namespace {

bool Plain(std::string_view name) {
    if (name.empty() || name.size() > kPackagePlainNameMax) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return name.find("..") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (IsPlainPackageName(text) != Plain(text)) std::abort();

    static platformtest::CMemoryFile file("package_names");
    file.Fill(data, size);
    std::unique_ptr<platform::CStorage> pRoot;
    if (platform::CompoundFile::Open(file.Path(),
                                     platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE,
                                     &pRoot) != platform::S_OK)
        return 0;
    // A refusal names the element it stopped at (the root's own listing has no name).
    std::string strBad;
    if (!CheckPackageNames(*pRoot, &strBad) && !strBad.empty() && Plain(strBad) &&
        strBad.find('/') == std::string::npos && strBad.size() <= kPackagePlainNameMax) {
        std::unique_ptr<platform::CStorage> pInner;
        // A single plain name that was refused must be a storage that could not be walked.
        if (pRoot->OpenStorage(strBad, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE,
                               &pInner) == platform::S_OK) {
            std::string strInner;
            if (CheckPackageNames(*pInner, &strInner)) std::abort();
        }
    }
    for (const auto& [strTemplate, strOutfit] : PackageOutfits(*pRoot)) {
        if (!Plain(strTemplate) || !Plain(strOutfit)) std::abort();
        const std::string strMarker = ArrivalFileName(strTemplate, strOutfit, kArrivedExtension);
        if (strMarker.find('/') != std::string::npos) std::abort();
    }
    return 0;
}
