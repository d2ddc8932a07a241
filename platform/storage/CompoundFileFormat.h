#pragma once

// The byte layout of compound files: header, directory entries, special sector numbers and
// the order of element names. Used by the compound-file layer and its tests only.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/storage/CompoundFile.h"

namespace platform::cfb {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifatCount = 109;
constexpr uint32_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorShift = 6;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kMaxNameUnits = 31;  // UTF-16 units, without the terminating zero
constexpr uint64_t kMaxStreamSizeV3 = 0xFFFFFFFF;

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Directory entry types as the file stores them.
enum : uint8_t { kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };
enum : uint8_t { kRed = 0, kBlack = 1 };

// Little-endian fields at fixed offsets.
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | uint64_t(Get32(p + 4)) << 32; }
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

struct CHeader {
    uint16_t nMinorVersion = 0x3E;
    uint16_t nMajorVersion = 3;
    uint16_t nSectorShift = 9;
    uint16_t nMiniSectorShift = kMiniSectorShift;
    uint32_t nDirSectors = 0;  // version 4 only
    uint32_t nFatSectors = 0;
    uint32_t nDirStart = kEndOfChain;
    uint32_t nTransaction = 0;
    uint32_t nMiniCutoff = kMiniStreamCutoff;
    uint32_t nMiniFatStart = kEndOfChain;
    uint32_t nMiniFatSectors = 0;
    uint32_t nDifatStart = kEndOfChain;
    uint32_t nDifatSectors = 0;
    std::array<uint32_t, kHeaderDifatCount> difat;

    CHeader() { difat.fill(kFreeSect); }
    // STG_E_INVALIDHEADER for anything but a version 3 or 4 header with 512- or 4096-byte sectors.
    static StgResult Parse(const uint8_t* p, CHeader* pHeader);
    void Serialize(uint8_t* p) const;  // kHeaderSize bytes
};

struct CDirEntry {
    std::u16string strName;
    uint8_t nType = kTypeEmpty;
    uint8_t nColor = kBlack;
    uint32_t nLeft = kNoStream;
    uint32_t nRight = kNoStream;
    uint32_t nChild = kNoStream;
    Clsid clsid{};
    uint32_t nStateBits = 0;
    uint64_t ftCreated = 0;
    uint64_t ftModified = 0;
    uint32_t nStart = kEndOfChain;
    uint64_t nSize = 0;

    // Version 3 files keep only the low 32 bits of a stream's size; the high half may hold
    // anything and is ignored.
    static CDirEntry Parse(const uint8_t* p, bool bVersion4);
    void Serialize(uint8_t* p) const;  // kDirEntrySize bytes
};

// The format's upper case of one UTF-16 unit (simple case mapping of the common alphabets).
char16_t UpcaseUnit(char16_t ch);
// The order of names within a storage: shorter names first, then unit by unit in upper case.
int CompareNames(std::u16string_view a, std::u16string_view b);

struct CNameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return CompareNames(a, b) < 0;
    }
};

// Element names of at most 31 units without / \ : or !; STG_E_INVALIDNAME otherwise.
StgResult CheckElementName(std::u16string_view strName);

}  // namespace platform::cfb
