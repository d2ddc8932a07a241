/*
 * Changes one entry in the directory of a container on disk. The directory lies zlib-packed right
 * behind the header, so it is unpacked, patched in place, packed again and written back between
 * the header and the data that followed it. The file is opened for writing only after all of that
 * has worked, so the earlier false returns leave it as it was.
 */
#include "base/testing/StoreTamper.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "base/content/Store.h"

namespace basetest {

namespace {

// Words are little-endian whatever the host: the hex bytes 10 02 00 00 give 0x10 + 0x200 = 528.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t nAt) {
    return uint32_t(bytes[nAt]) | uint32_t(bytes[nAt + 1]) << 8 | uint32_t(bytes[nAt + 2]) << 16 |
           uint32_t(bytes[nAt + 3]) << 24;
}

void SetWord(std::vector<uint8_t>& bytes, size_t nAt, uint32_t n) {
    for (size_t i = 0; i < 4; ++i) bytes[nAt + i] = uint8_t(n >> (8 * i));
}

// Header: the directory's size and its packed size; directory entry: offset, flags, size,
// stored size, the information field, the name's length and the name.
constexpr size_t kDirSizeAt = 52, kPackedSizeAt = 56, kFlagsAt = 4, kSizeAt = 8, kStoredAt = 12,
                 kNameLengthAt = 16 + kStoreInfoSize;

}  // namespace

bool TamperStoreEntry(const std::string& strPath, const std::string& strName, uint32_t nFlags,
                      uint32_t nSize, uint32_t nStoredSize) {
    std::vector<uint8_t> file;
    {
        std::ifstream in(strPath, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (file.size() < kStoreHeaderSize) return false;
    const uint32_t nPacked = WordAt(file, kPackedSizeAt);
    if (nPacked > file.size() - kStoreHeaderSize) return false;
    std::vector<uint8_t> dir(WordAt(file, kDirSizeAt));
    // Goes into uncompress as the room available and comes out as the bytes really unpacked, which
    // then bound the walk.
    uLongf nDir = uLongf(dir.size());
    if (dir.size() < 4 || uncompress(dir.data(), &nDir, file.data() + kStoreHeaderSize, nPacked) !=
                              Z_OK)
        return false;
    bool bFound = false;
    size_t nAt = 4;
    // Entries start behind the 4-byte count. The walk goes on after a match, so entries that share
    // the name are all changed.
    for (uint32_t i = 0; i < WordAt(dir, 0) && nAt + kStoreEntryFixedSize <= nDir; ++i) {
        const uint32_t nNameLength = WordAt(dir, nAt + kNameLengthAt);
        if (nAt + kStoreEntryFixedSize + nNameLength > nDir) return false;
        const std::string strEntry(
            reinterpret_cast<const char*>(dir.data() + nAt + kStoreEntryFixedSize), nNameLength);
        if (strEntry == strName) {
            SetWord(dir, nAt + kFlagsAt, nFlags);
            SetWord(dir, nAt + kSizeAt, nSize);
            SetWord(dir, nAt + kStoredAt, nStoredSize);
            bFound = true;
        }
        nAt += kStoreEntryFixedSize + nNameLength;
    }
    if (!bFound) return false;
    uLongf nRepacked = compressBound(nDir);
    std::vector<uint8_t> packed(nRepacked);
    if (compress2(packed.data(), &nRepacked, dir.data(), nDir, 9) != Z_OK) return false;
    std::vector<uint8_t> out(file.begin(), file.begin() + kStoreHeaderSize);
    // Patching words in place keeps the unpacked length, so only the packed size in the header
    // needs a new value.
    SetWord(out, kPackedSizeAt, uint32_t(nRepacked));
    out.insert(out.end(), packed.begin(), packed.begin() + long(nRepacked));
    // The old packed length marks where the rest begins; the new one may differ.
    out.insert(out.end(), file.begin() + long(kStoreHeaderSize + nPacked), file.end());
    std::ofstream outFile(strPath, std::ios::binary | std::ios::trunc);
    outFile.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(outFile);
}

}  // namespace basetest
