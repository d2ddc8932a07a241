/*
 * Screens a package's compound file by its element names and lists the outfits it carries.
 * CheckPackageNames starts the recursive walk in CheckStorage, which stops at the first bad
 * element and passes its path out through Fail. PackageOutfits does not rely on that walk: it
 * reads the streams directly inside "OUT" and tests both halves of each name itself.
 */
#include "net/download/PackageCheck.h"

#include <memory>

#include "platform/storage/CompoundFile.h"

namespace {

constexpr uint32_t kReadMode = platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE;

bool Fail(std::string* pstrBad, std::string strPath) {
    if (pstrBad) *pstrBad = std::move(strPath);
    return false;
}

bool CheckStorage(platform::CStorage& storage, const std::string& strPath, int nDepth,
                  std::string* pstrBad) {
    // The root is depth 1, so a storage seven levels below it is still listed and one at the
    // eighth fails with its own path.
    if (nDepth > kPackageDepthMax) return Fail(pstrBad, strPath);
    std::vector<platform::CStatStg> elements;
    if (platform::StgFailed(storage.EnumElements(&elements))) return Fail(pstrBad, strPath);
    for (const platform::CStatStg& element : elements) {
        const std::string strInner =
            strPath.empty() ? element.strName : strPath + "/" + element.strName;
        // Comes before the type test so that stream names are covered too.
        if (!IsPlainPackageName(element.strName)) return Fail(pstrBad, strInner);
        if (element.nType != platform::STGTY_STORAGE) continue;
        std::unique_ptr<platform::CStorage> pInner;
        if (platform::StgFailed(storage.OpenStorage(element.strName, kReadMode, &pInner)))
            return Fail(pstrBad, strInner);
        if (!CheckStorage(*pInner, strInner, nDepth + 1, pstrBad)) return false;
    }
    return true;
}

}  // namespace

bool IsPlainPackageName(std::string_view name) {
    if (name.empty() || name.size() > kPackagePlainNameMax) return false;
    if (name.find("..") != std::string_view::npos) return false;
    // Unsigned, so bytes from 0x80 up pass; as negative signed chars they would fail the test
    // against 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    return true;
}

bool CheckPackageNames(platform::CStorage& root, std::string* pstrBad) {
    return CheckStorage(root, "", 1, pstrBad);
}

std::vector<std::pair<std::string, std::string>> PackageOutfits(platform::CStorage& root) {
    std::vector<std::pair<std::string, std::string>> outfits;
    std::unique_ptr<platform::CStorage> pOut;
    if (platform::StgFailed(root.OpenStorage("OUT", kReadMode, &pOut))) return outfits;
    std::vector<platform::CStatStg> elements;
    if (platform::StgFailed(pOut->EnumElements(&elements))) return outfits;
    for (const platform::CStatStg& element : elements) {
        if (element.nType != platform::STGTY_STREAM) continue;
        std::string strName = element.strName;
        if (strName.size() > 4 && (strName.ends_with(".OUT") || strName.ends_with(".out")))
            strName.resize(strName.size() - 4);
        const size_t nAt = strName.find('@');
        if (nAt == std::string::npos) continue;
        std::string strTemplate = strName.substr(0, nAt);
        std::string strOutfit = strName.substr(nAt + 1);
        // The split is at the first "@", so "A@b@c" leaves the outfit "b@c", refused here; "@b"
        // fails for its empty template.
        if (!IsPlainPackageName(strTemplate) || !IsPlainPackageName(strOutfit) ||
            strOutfit.find('@') != std::string::npos)
            continue;
        outfits.emplace_back(std::move(strTemplate), std::move(strOutfit));
    }
    return outfits;
}

std::string ArrivalFileName(const std::string& strTemplate, const std::string& strOutfit,
                            const char* pszExtension) {
    return strTemplate + "@" + strOutfit + pszExtension;
}
