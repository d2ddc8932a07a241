// Outfit packages: an assembly file packed with the surfaces, component bitmaps and paint
// textures its lines name, found through the agency.
#include <cctype>
#include <cstring>
#include <filesystem>

#include "actors/model/assembly/AsmContainer.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/image/Jpeg.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/File.h"
#include "platform/text/Text1252.h"
#include "scene/ResCache.h"

namespace {

constexpr std::string_view kSeparators = " \t\r\n";

// Cuts one token off the front of rest, so repeated calls walk along the line: "SRF  body\r\n"
// gives "SRF", then "body", then an empty view. The tokens point into the caller's text and are
// valid only as long as it is.
std::string_view NextToken(std::string_view& rest) {
    size_t nStart = rest.find_first_not_of(kSeparators);
    if (nStart == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(nStart);
    // Without a separator the find gives npos, the largest size_t, so the minimum takes the token
    // up to the end of the text.
    size_t nEnd = std::min(rest.find_first_of(kSeparators), rest.size());
    std::string_view token = rest.substr(0, nEnd);
    rest.remove_prefix(nEnd);
    return token;
}

// The width of "PAINT w h name": a number, perhaps signed, perhaps followed by its comma.
bool IsSizeWord(std::string_view word) {
    // The comma goes first, then one sign: "128," and "-5" are sizes. "12a" fails at the letter
    // and "." has no digit, so both count as names.
    if (!word.empty() && word.back() == ',') word.remove_suffix(1);
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
    bool bDigit = false;
    for (char ch : word) {
        if (std::isdigit(static_cast<unsigned char>(ch)))
            bDigit = true;
        else if (ch != '.')
            return false;
    }
    return bDigit;
}

bool IsKeyword(std::string_view token, std::string_view keyword) {
    return platform::AnsiCompareNoCase(token, keyword) == 0;
}

void ScanLine(std::string_view line, std::vector<AsmFileRef>& refs) {
    std::string_view keyword = NextToken(line);
    std::string_view name = NextToken(line);
    // A keyword without a name yields no reference; blank lines end here too.
    if (name.empty()) return;
    if (IsKeyword(keyword, "SRF")) {
        refs.push_back({kAsmItemSurface, std::string(name)});
    } else if (IsKeyword(keyword, "ADD")) {
        refs.push_back({kAsmItemComponent, std::string(name)});
    } else if (IsKeyword(keyword, "PAINT")) {
        // A plain colour; "rgb" in another case is a texture's name.
        if (name == "RGB" || IsSizeWord(name)) return;
        refs.push_back({kAsmItemTexture, std::string(name)});
    }
}

void RemoveFile(const std::string& strPath) {
    std::error_code ec;
    std::filesystem::remove(HostPathOf(strPath.c_str()), ec);
}

bool EndsWithJpg(std::string_view name) {
    // The length test must come first: for a shorter name the subtraction would wrap and substr
    // would throw.
    return name.size() >= 4 && platform::AnsiCompareNoCase(name.substr(name.size() - 4), ".JPG") == 0;
}

// Adds one part file named by the assembly; false when no place has it.
bool AddPartFile(CStoreCreator& creator, const AsmFileRef& ref, std::string& strMissing) {
    auto spaces = SpacesPort();
    std::string strPath;
    if (ref.nItemType == kAsmItemSurface || ref.nItemType == kAsmItemComponent) {
        bool bSurface = ref.nItemType == kAsmItemSurface;
        std::string strEntry = ref.strName + (bSurface ? ".SRF" : ".VTG");
        // Set before any return, so the caller can trace the name whichever step fails.
        strMissing = strEntry;
        if (!IsValidFileName(ref.strName.c_str()) ||
            !spaces->FindItemFile(ref.strName.c_str(), ref.nItemType, strPath))
            return false;
        return creator.AddFile(strPath.c_str(), strEntry.c_str(), bSurface ? kStoreCompressed : 0,
                               nullptr, nullptr) >= 0;
    }
    strMissing = ref.strName + ".JPG/.BMP";
    if (!IsValidFileName(ref.strName.c_str())) return false;
    // An extension already there is kept in any case: "skin" becomes "skin.JPG", while "skin.jpg"
    // stays as it is. The bitmap search further down uses the name as the assembly has it.
    std::string strEntry = EndsWithJpg(ref.strName) ? ref.strName : ref.strName + ".JPG";
    if (spaces->FindItemFile(strEntry.c_str(), kAsmItemTexture, strPath))
        return creator.AddFile(strPath.c_str(), strEntry.c_str(), 0, nullptr, nullptr) >= 0;
    if (!spaces->FindItemFile(ref.strName.c_str(), kAsmItemBitmap, strPath)) return false;
    char szTemp[kMaxPath] = {};
    if (!MakeTempFileName(szTemp, ".JPG")) return false;
    size_t nBefore = creator.PendingCount();
    // The conversion runs first, so the creator never gets a temporary file that was not fully
    // made. Once an entry is queued, kStoreDeleteSource leaves the file's removal to the
    // container.
    bool bAdded = DIBFileToJpeg(strPath.c_str(), szTemp) &&
                  creator.AddFile(szTemp, strEntry.c_str(), kStoreDeleteSource, nullptr, nullptr) >= 0;
    // A texture named twice keeps its first copy.
    if (!bAdded || creator.PendingCount() == nBefore) RemoveFile(szTemp);
    return bAdded;
}

// The assembly file's text, or nothing when it cannot be read.
std::optional<std::string> ReadText(const char* pszPath) {
    platform::File file;
    if (!file.Open(HostPathOf(pszPath).string(),
                   platform::File::modeRead | platform::File::shareDenyWrite))
        return std::nullopt;
    try {
        uint64_t nLength = file.GetLength();
        // Checked before the string is made, so an oversized file does not cause a huge
        // allocation.
        if (nLength > kStoreMaxBytes) return std::nullopt;
        std::string strText(size_t(nLength), '\0');
        // A short read counts as a failure, so no partly filled text is scanned.
        if (file.Read(strText.data(), strText.size()) != strText.size()) return std::nullopt;
        return strText;
    } catch (const platform::FileException&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<AsmFileRef> ScanAsmFileRefs(std::string_view text) {
    std::vector<AsmFileRef> refs;
    while (!text.empty()) {
        size_t nEnd = text.find('\n');
        // The newline belongs to its line, so each turn takes at least one character and the loop
        // ends.
        size_t nLine = nEnd == std::string_view::npos ? text.size() : nEnd + 1;
        // A longer line is read on in pieces, each taken as a line of its own.
        nLine = std::min(nLine, kAsmFileLineMax);
        ScanLine(text.substr(0, nLine), refs);
        text.remove_prefix(nLine);
    }
    return refs;
}

int32_t AsmFileToOutfitFile(const char* pszAsmFile, const char* pszPackage,
                            const char* pszCreator) {
    platform::File probe;
    if (!pszAsmFile || !pszPackage ||
        !probe.Open(HostPathOf(pszAsmFile).string(),
                    platform::File::modeRead | platform::File::shareDenyWrite))
        return E_FAIL;
    // Closed before the creator and ReadText open the same file, so that the probe's sharing mode
    // does not stand in their way.
    probe.Close();
    CStoreCreator creator(pszPackage, kStoreOutfit);
    int32_t hr = creator.AddFile(pszAsmFile, kStoreAssemblyName, kStoreCompressed, nullptr, nullptr);
    if (hr < 0) return hr;
    // Null leaves the entry out, while an empty name is still stored, as its terminator alone.
    if (pszCreator) {
        hr = creator.AddBuffer(pszCreator, uint32_t(std::strlen(pszCreator) + 1),
                               kOutfitCreatorEntry, kStoreCompressed);
        if (hr < 0) return hr;
    }
    std::optional<std::string> text = ReadText(pszAsmFile);
    if (!text) return E_ACCESSDENIED;
    int32_t nResult = kResultOk;
    // The loop goes on after a miss, so one run traces each file that could not be added. That
    // includes one that was found but that the creator did not take.
    for (const AsmFileRef& ref : ScanAsmFileRefs(*text)) {
        std::string strMissing;
        if (AddPartFile(creator, ref, strMissing)) continue;
        DebugLogF("MISS %s\n", strMissing.c_str());
        nResult = E_INVALIDARG;
    }
    // Returning here skips the commit, so one missing file is enough to keep the package from
    // being written.
    if (nResult != kResultOk) return nResult;
    return creator.Commit();
}
