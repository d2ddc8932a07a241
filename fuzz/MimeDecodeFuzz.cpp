// MIME texts come from mail and other users' files: the input is the whole text. Whatever the
// bytes, the decoder answers 0 or 1 and writes only into the output's folder: the first part's
// file and plain names beside it, and no part file is left half-made.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/mime/MimeFile.h"
#include "platform/files/TempFile.h"

namespace {

namespace fs = std::filesystem;

struct CFuzzPlace {
    CFuzzPlace() : m_folder(platform::CreatePrivateFolder(platform::TempFolder(), "MimeFuzz")) {
        if (m_folder.empty()) abort();
    }
    ~CFuzzPlace() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    fs::path m_folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzPlace place;
    const fs::path input = place.m_folder / "in.mime";
    const fs::path out = place.m_folder / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directory(out);
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const int nResult = DecodeFileFromMime(input.string(), (out / "first").string());
    if (nResult != 0 && nResult != 1) abort();
    // Nothing beside the input and the output folder, nothing below it but files.
    for (const auto& entry : fs::directory_iterator(place.m_folder))
        if (entry.path() != input && entry.path() != out) abort();
    for (const auto& entry : fs::directory_iterator(out))
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("mimepart"))
            abort();
    return 0;
}
