// File-time texts and dated names come from content and logs, counted blocks from files others
// wrote. The whole input is each of them: a text for the two parsers and the source file of a
// counted-block copy, whose target must appear complete or not at all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/files/FileTools.h"
#include "base/files/StreamCopy.h"
#include "platform/files/File.h"
#include "platform/files/TempFile.h"

namespace {

namespace fs = std::filesystem;

// One source and one target path for the run, removed at its end.
struct CScratch {
    CScratch() : source(platform::CreateUniqueFile(platform::TempFolder(), "fuzzcount", ".src")) {
        target = source;
        target += ".out";
    }
    ~CScratch() {
        std::error_code ec;
        fs::remove(source, ec);
        fs::remove(target, ec);
    }
    fs::path source;
    fs::path target;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // terminated copy

    uint64_t nTime = 0;
    int nParsed = TextToFileTime(text.c_str(), nTime);
    if (nParsed != 0 && nParsed != 1) abort();

    SYSTEMTIME date;
    date.wHour = 1;
    int nDated = ParseDatedFileName(text.c_str(), date);
    if ((nDated != 0 && nDated != 1) || date.wHour != 0) abort();
    if (!nDated && (date.wYear || date.wMonth || date.wDay)) abort();

    static CScratch scratch;
    if (scratch.source.empty()) return 0;
    {
        std::ofstream out(scratch.source, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    std::error_code ec;
    fs::remove(scratch.target, ec);
    platform::File source(scratch.source.string(), platform::File::modeRead);
    int32_t nResult = CopyCountedBlockToFile(source, scratch.target.string().c_str());
    if (nResult == 0) {
        if (size < 4) abort();
        uint32_t nCount = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
        if (size - 4 < nCount || ReadAll(scratch.target) != text.substr(4, nCount)) abort();
    } else {
        if (nResult != E_ACCESSDENIED || fs::exists(scratch.target, ec)) abort();
    }
    return 0;
}
