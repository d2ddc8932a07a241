// Every pattern passes the read guard before the folder is listed; the listing is the host's
// directory read with the original search's wildcard rules (platform::SearchFolder).
#include "script/sysfuncs/files/FindSysfuncs.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/files/FolderSearch.h"
#include "platform/text/Text1252.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
namespace fs = std::filesystem;

namespace {

// Answers script questions about folder contents: matching names, their count, whether an entry
// exists, and the size sum of a folder. A handler checks the tags of its arguments first, then
// hands the pattern to Search, which resolves it through the read guard and lists one folder.
// FindFiles and FindFilesCount share FindNames, which fills a CFindFilter, lets NarrowFindPattern
// fold a lone extension into the pattern, and tests the listed entries with FindFilterAccepts.
// IsDir takes another way: it resolves the exact path and reads its attributes without a listing.
// A wrong argument type is reported and answered with the empty value of the result type.
constexpr uint32_t kOptArray = kPolyArray | kPolyMaskNil;
// DirSize answers 0 for a text of this length or more, so 255 bytes is the longest name it
// searches.
constexpr size_t kDirNameMax = 256;

// An INT as it is, a REAL rounded to the nearest 64-bit number; another type keeps the default.
void LimitArg(const CPoly& v, int64_t& nLimit) {
    // NIL falls through both branches, so an omitted nSizeMin stays at 1 and entries of zero bytes
    // are left out.
    if (v.m_nTag == kPolyInt) {
        nLimit = v.IntValue();
    } else if (v.m_nTag == kPolyReal) {
        // The literal below is 2^63, the first double past INT64_MAX, so whatever reaches llround
        // fits its result; NaN and larger values have no defined rounding there. Halves go away
        // from zero: 2.5 gives 3 and -2.5 gives -3.
        double d = v.RealValue();
        // Beyond 64 bits saturate, so a huge bound still bounds from its side.
        if (std::isnan(d))
            nLimit = 0;
        else if (d >= 9.2233720368547758e18)
            nLimit = INT64_MAX;
        else if (d <= -9.2233720368547758e18)
            nLimit = INT64_MIN;
        else
            nLimit = std::llround(d);
    }
}

// The entries of a pattern that passed the read guard: its folder part as the guard resolved
// it, its last component as the name pattern.
std::vector<platform::CFindData> Search(const char* pszPattern) {
    // The guard runs before the name part is looked at, so a pattern with nothing after its last
    // separator is checked as well.
    fs::path host = CheckPathAccess(pszPattern);
    std::string_view pattern = pszPattern;
    size_t nSlash = pattern.find_last_of("\\/");
    // The name pattern is cut from the script's own text, so the wildcards arrive as they were
    // written: "data\*.txt" searches for "*.txt" in the resolved folder.
    std::string_view namePattern =
        nSlash == std::string_view::npos ? pattern : pattern.substr(nSlash + 1);
    // A pattern ending in a separator names no entry, so IsFile("data\") is FALSE.
    if (namePattern.empty()) return {};
    return platform::SearchFolder(host.parent_path(), namePattern);
}

// The filtered names of FindFiles and FindFilesCount; nothing after an argument-type report.
std::optional<std::vector<std::string>> FindNames(SysfuncHandler pHandler, const CPoly* pArgs,
                                                  uint32_t nArgs) {
    CFindFilter filter;
    LimitArg(pArgs[1], filter.m_nTimeMin);
    LimitArg(pArgs[2], filter.m_nTimeMax);
    LimitArg(pArgs[3], filter.m_nSizeMin);
    LimitArg(pArgs[4], filter.m_nSizeMax);
    // Bad limits are not part of this check, since LimitArg ignores them; the pattern and the
    // extension list are.
    if (pArgs[0].m_nTag != kPolyString || !(pArgs[5].IsNil() || pArgs[5].m_nTag == kPolyArray)) {
        SysfuncArgTypeError(pHandler, pArgs, nArgs);
        return std::nullopt;
    }
    if (pArgs[5].m_nTag == kPolyArray) {
        const ArrayHead* pHead = pArgs[5].Head();
        // An empty array leaves the extension test off and so filters nothing, just as NIL does.
        filter.m_bByExtension = pHead->m_nCount > 0;
        // An element that is no STRING stands as a NUL, which no name's extension holds.
        for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
            // The placeholder keeps a bad element in the count: {"txt", 5} still accepts txt
            // names, and {5} accepts none instead of turning the filter off.
            const CPoly& e = pHead->m_pElements[i];
            filter.m_extensions.emplace_back(e.m_nTag == kPolyString ? TextOf(e)
                                                                     : std::string_view("\0", 1));
        }
    }
    // This has to come before the loop, because it may clear m_bByExtension, which
    // FindFilterAccepts reads for each entry.
    std::string pattern = NarrowFindPattern(TextOf(pArgs[0]), filter);
    std::vector<std::string> names;
    for (platform::CFindData& data : Search(pattern.c_str()))
        if (FindFilterAccepts(filter, data.m_strName, data.m_nLastWrite, data.m_nSize))
            names.push_back(std::move(data.m_strName));
    return names;
}

CPoly SfFindFiles(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    std::optional<std::vector<std::string>> names = FindNames(SfFindFiles, pArgs, nArgs);
    if (!names) return NewArray(thread, 0);
    return NewStringArray(thread, *names);
}

// Counts by building the full list of names, so it costs about as much as FindFiles. A type error
// answers 0, which looks the same as no match.
CPoly SfFindFilesCount(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::optional<std::vector<std::string>> names = FindNames(SfFindFilesCount, pArgs, nArgs);
    return CPoly::Int(names ? int32_t(names->size()) : 0);
}

// Works without a CFindFilter: neither size nor time matters, and the directory attribute alone
// decides.
CPoly SfFindDirs(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfFindDirs, pArgs, nArgs);
        return NewArray(thread, 0);
    }
    std::vector<std::string> names;
    for (platform::CFindData& data : Search(pArgs[0].Chars()))
        if (data.m_nAttributes & platform::kFileAttrDirectory)
            names.push_back(std::move(data.m_strName));
    return NewStringArray(thread, names);
}

// TRUE as soon as the listing has one entry of whatever kind, so a wildcard pattern or the name of
// a folder counts too, and so does an empty file, which FindFiles skips by default.
CPoly SfIsFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfIsFile, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    return CPoly::Bool(!Search(pArgs[0].Chars()).empty());
}

CPoly SfIsDir(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfIsDir, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    // A refused path is FALSE without a message.
    std::optional<fs::path> host = ResolveAllowedPath(TextOf(pArgs[0]));
    if (!host) return CPoly::Bool(0);
    // No data means that nothing was found at the path; the test below then stops before it reads
    // the attributes.
    std::optional<platform::CFindData> data = platform::FindDataOf(*host);
    return CPoly::Bool(data && (data->m_nAttributes & platform::kFileAttrDirectory) != 0);
}

// Sums the sizes of the entries that one search lists; nothing here descends into subfolders.
CPoly SfDirSize(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfDirSize, pArgs, nArgs);
        return CPoly::Real(0.0);
    }
    std::string pattern(TextOf(pArgs[0]));
    // The length is tested before the suffix is added, so the text that is searched may be up to
    // four bytes longer than the limit allows.
    if (pattern.size() >= kDirNameMax) return CPoly::Real(0.0);
    // A name ending in neither '.' nor '*' is a folder name: all its entries.
    if (!pattern.ends_with('.') && !pattern.ends_with('*')) {
        // Both "logs" and "logs\" become "logs\*.*", while "logs\*" is searched as it stands.
        if (!pattern.ends_with('\\')) pattern += '\\';
        pattern += "*.*";
    }
    uint64_t nSum = 0;
    for (const platform::CFindData& data : Search(pattern.c_str())) nSum += data.m_nSize;
    // A double holds whole numbers exactly up to 2^53; a larger sum is rounded.
    return CPoly::Real(double(nSum));
}

// The global atom table is not the script's: each only reports its argument.
template <int nEmpty>
CPoly SfGlobalAtom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The template number picks the empty result (0 an INT, 1 a BOOL, 2 a STRING) and also gives
    // each table row a handler of its own, by which the report can tell the three apart.
    SysfuncRestrictedCallArgs(SfGlobalAtom<nEmpty>, pArgs[0]);
    if constexpr (nEmpty == 0) return CPoly::Int(0);
    if constexpr (nEmpty == 1) return CPoly::Bool(0);
    (void)thread;
    return EmptyStringValue();
}

constexpr auto& Row = SysfuncRangeRecord;

}  // namespace

// With the single extension "txt", "data\*.*" becomes "data\*.txt" and the list is switched off.
// With two extensions the pattern stays, and FindFilterAccepts does the work.
std::string sysfuncs::NarrowFindPattern(std::string_view pattern, CFindFilter& filter) {
    std::string result(pattern);
    const std::string* pOnly = filter.m_extensions.size() == 1 ? &filter.m_extensions[0] : nullptr;
    if (filter.m_bByExtension && pOnly && !pOnly->empty() &&
        pOnly->find('\0') == std::string::npos && result.ends_with(".*")) {
        // Just the '*' goes; the dot stays to stand before the extension.
        result.pop_back();
        result += *pOnly;
        filter.m_bByExtension = false;
    }
    return result;
}

bool sysfuncs::FindFilterAccepts(const CFindFilter& filter, std::string_view name,
                                 uint64_t nLastWrite, uint64_t nSize) {
    // The comparison is signed because the limits are: a value above INT64_MAX turns negative here
    // and fails a minimum of 0 or more.
    int64_t nTime = int64_t(nLastWrite), nBytes = int64_t(nSize);
    if (nTime < filter.m_nTimeMin || nTime > filter.m_nTimeMax) return false;
    if (nBytes < filter.m_nSizeMin || nBytes > filter.m_nSizeMax) return false;
    if (!filter.m_bByExtension) return true;
    // The last dot counts, so "a.tar.gz" has the extension "gz".
    size_t nDot = name.rfind('.');
    // A name without a dot, or ending in one, has the empty extension.
    std::string_view ext =
        nDot == std::string_view::npos ? std::string_view() : name.substr(nDot + 1);
    for (const std::string& allowed : filter.m_extensions)
        if (platform::AnsiCompareNoCase(allowed, ext) == 0) return true;
    return false;
}

// The table is built at the first call and lives until the program ends, so the span stays valid;
// later calls hand out the same records, which can be changed through it. The limit arguments
// carry the mask 0, as LimitArg copes with any type itself.
std::span<SysfuncRecord> FindSysfuncTable() {
    static SysfuncRecord table[] = {
        Row("FindFiles", SfFindFiles, 1, {kPolyString, 0, 0, 0, 0, kOptArray}, kPolyArray,
            CAP_QUERY,
            "(sFileName, [nTimeMin], [nTimeMax], [nSizeMin], [nSizeMax], [asExtensions])\narray "
            "of filenames\ndefault for <nSizeMin> is 1 to exclude most directories\n"
            "<asExtensions> can be given as an additional filter\nsee FindDirs(), "
            "FindFilesCount(), DirSize(), FindPath(), IsFile(), IsDir()"),
        Row("FindFilesCount", SfFindFilesCount, 1, {kPolyString, 0, 0, 0, 0, kOptArray}, kPolyInt,
            CAP_QUERY,
            "(sFileName, [nTimeMin], [nTimeMax], [nSizeMin], [nSizeMax], [asExtensions])\ncount "
            "of files\ndefault for <nSizeMin> is 1 to exclude most directories\n<asExtensions> "
            "can be given as an additional filter\nsee FindFiles(), FindDirs(), FindPath(), "
            "IsFile(), IsDir(), DirSize()"),
        Row("FindDirs", SfFindDirs, 1, {kPolyString}, kPolyArray, CAP_QUERY,
            "(sFileName)\narray of directory names\nsee FindFiles(), FindFilesCount(), "
            "FindPath(), IsFile(), IsDir(), DirSize()"),
        Row("IsFile", SfIsFile, 1, {kPolyString}, kPolyBool, CAP_QUERY,
            "(sFileName) does <sFileName> exist\nsee FindPath(), FindDirs(), FindFiles(), "
            "FindFilesCount(), DirSize(), IsDir(),\nIsWAVFile()"),
        Row("IsDir", SfIsDir, 1, {kPolyString}, kPolyBool, CAP_QUERY,
            "(sDirName) does <sDirName> exist\nsee IsFile(), FindPath(), FindDirs(), FindFiles(), "
            "FindFilesCount(), DirMake(),\nDirName(), DirRemove(), DirChange(), DirSize()"),
        Row("DirSize", SfDirSize, 1, {kPolyString}, kPolyReal, CAP_QUERY,
            "(sDirName) size sum of files in <sDirName>\nsee IsDir(), FindPath(), FindDirs(), "
            "FindFiles(), FindFilesCount(), DirMake(),\nDirName(), DirRemove(), DirChange(), "
            "GetFileSize()"),
        Row("GlobalAddAtom", SfGlobalAtom<0>, 1, {kPolyString}, kPolyInt, CAP_DISABLED | CAP_SYSTEM,
            "(s) convert <s> to a global atom\nGlobalGetAtomName(GlobalAddAtom(s)) = s\n"
            "GlobalDeleteAtom() must be used to free the system resource again\nMaximum length "
            "for <s> is 255\nError result: 0\nsee GlobalGetAtomName(), GlobalDeleteAtom(), "
            "StringAsSymbol()"),
        Row("GlobalDeleteAtom", SfGlobalAtom<1>, 1, {kPolyInt}, kPolyBool,
            CAP_DISABLED | CAP_SYSTEM,
            "(nAtom) is system resource of <nAtom> freed\nGlobalAddAtom() increments reference "
            "counter,\nGlobalDeleteAtom() decrements it\nsee GlobalAddAtom(), "
            "GlobalGetAtomName()"),
        Row("GlobalGetAtomName", SfGlobalAtom<2>, 1, {kPolyInt}, kPolyString,
            CAP_DISABLED | CAP_QUERY,
            "(nAtom) string added by GlobalAddAtom(),\nsee GlobalDeleteAtom(), "
            "SymbolAsString()"),
    };
    return table;
}
