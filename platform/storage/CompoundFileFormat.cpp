/*
 * Translates between the raw bytes of a compound file's header and directory entries and the
 * structs the rest of the layer works on, and holds the rules for element names. Each Parse reads
 * fields at fixed offsets from a caller's buffer, and the matching Serialize writes the same
 * offsets back, so the offset tables are the one place where the layout is stated. The name
 * functions keep no state: CompareNames folds case through UpcaseUnit, and CheckElementName
 * rejects names before they become entries.
 */
#include "platform/storage/CompoundFileFormat.h"

#include <algorithm>

namespace platform::cfb {

namespace {

// Header field offsets.
constexpr size_t kOffMinor = 0x18, kOffMajor = 0x1A, kOffByteOrder = 0x1C, kOffSectorShift = 0x1E,
                 kOffMiniShift = 0x20, kOffDirSectors = 0x28, kOffFatSectors = 0x2C,
                 kOffDirStart = 0x30, kOffTransaction = 0x34, kOffCutoff = 0x38,
                 kOffMiniFatStart = 0x3C, kOffMiniFatSectors = 0x40, kOffDifatStart = 0x44,
                 kOffDifatSectors = 0x48, kOffDifat = 0x4C;

// Directory entry field offsets.
constexpr size_t kOffNameLen = 0x40, kOffType = 0x42, kOffColor = 0x43, kOffLeft = 0x44,
                 kOffRight = 0x48, kOffChild = 0x4C, kOffClsid = 0x50, kOffStateBits = 0x60,
                 kOffCreated = 0x64, kOffModified = 0x6C, kOffStart = 0x74, kOffSize = 0x78;

bool InRange(char16_t ch, char16_t lo, char16_t hi) { return ch >= lo && ch <= hi; }

}  // namespace

// The caller supplies a buffer that reaches the end of the DIFAT array. A wrong signature leaves
// *pHeader untouched, but a later failure leaves it partly filled, so use it only after S_OK.
// Sector numbers and counts are copied as read, without comparing them to the file's size.
StgResult CHeader::Parse(const uint8_t* p, CHeader* pHeader) {
    if (!std::equal(kSignature.begin(), kSignature.end(), p)) return STG_E_INVALIDHEADER;
    CHeader& h = *pHeader;
    h.nMinorVersion = Get16(p + kOffMinor);
    h.nMajorVersion = Get16(p + kOffMajor);
    h.nSectorShift = Get16(p + kOffSectorShift);
    h.nMiniSectorShift = Get16(p + kOffMiniShift);
    if (Get16(p + kOffByteOrder) != 0xFFFE) return STG_E_INVALIDHEADER;
    if (h.nMajorVersion != 3 && h.nMajorVersion != 4) return STG_E_INVALIDHEADER;
    // CDocument shifts by this value to get sector sizes and offsets, so only 9 (512 bytes) and 12
    // (4096 bytes) may pass.
    if (h.nSectorShift != 9 && h.nSectorShift != 12) return STG_E_INVALIDHEADER;
    if (h.nMiniSectorShift != kMiniSectorShift) return STG_E_INVALIDHEADER;
    h.nDirSectors = Get32(p + kOffDirSectors);
    h.nFatSectors = Get32(p + kOffFatSectors);
    h.nDirStart = Get32(p + kOffDirStart);
    h.nTransaction = Get32(p + kOffTransaction);
    h.nMiniCutoff = Get32(p + kOffCutoff);
    if (h.nMiniCutoff != kMiniStreamCutoff) return STG_E_INVALIDHEADER;
    h.nMiniFatStart = Get32(p + kOffMiniFatStart);
    h.nMiniFatSectors = Get32(p + kOffMiniFatSectors);
    h.nDifatStart = Get32(p + kOffDifatStart);
    h.nDifatSectors = Get32(p + kOffDifatSectors);
    for (uint32_t i = 0; i < kHeaderDifatCount; ++i) h.difat[i] = Get32(p + kOffDifat + 4 * i);
    return S_OK;
}

void CHeader::Serialize(uint8_t* p) const {
    // Clearing first gives the bytes that no field covers, such as those from 0x22 to 0x27, a
    // defined zero value.
    std::memset(p, 0, kHeaderSize);
    std::copy(kSignature.begin(), kSignature.end(), p);
    Put16(p + kOffMinor, nMinorVersion);
    Put16(p + kOffMajor, nMajorVersion);
    // The mark has no member in CHeader: Parse accepts just this value, so it is written as a
    // constant.
    Put16(p + kOffByteOrder, 0xFFFE);
    Put16(p + kOffSectorShift, nSectorShift);
    Put16(p + kOffMiniShift, nMiniSectorShift);
    Put32(p + kOffDirSectors, nDirSectors);
    Put32(p + kOffFatSectors, nFatSectors);
    Put32(p + kOffDirStart, nDirStart);
    Put32(p + kOffTransaction, nTransaction);
    Put32(p + kOffCutoff, nMiniCutoff);
    Put32(p + kOffMiniFatStart, nMiniFatStart);
    Put32(p + kOffMiniFatSectors, nMiniFatSectors);
    Put32(p + kOffDifatStart, nDifatStart);
    Put32(p + kOffDifatSectors, nDifatSectors);
    for (uint32_t i = 0; i < kHeaderDifatCount; ++i) Put32(p + kOffDifat + 4 * i, difat[i]);
}

CDirEntry CDirEntry::Parse(const uint8_t* p, bool bVersion4) {
    CDirEntry e;
    // The name ends at its terminator or at the length field, whichever comes first; a bad
    // length only shortens the name.
    uint32_t nUnits = std::min<uint32_t>(Get16(p + kOffNameLen) / 2, kMaxNameUnits);
    for (uint32_t i = 0; i < nUnits; ++i) {
        char16_t ch = Get16(p + 2 * i);
        if (!ch) break;
        e.strName += ch;
    }
    e.nType = p[kOffType];
    e.nColor = p[kOffColor];
    e.nLeft = Get32(p + kOffLeft);
    e.nRight = Get32(p + kOffRight);
    e.nChild = Get32(p + kOffChild);
    std::copy(p + kOffClsid, p + kOffClsid + 16, e.clsid.begin());
    e.nStateBits = Get32(p + kOffStateBits);
    e.ftCreated = Get64(p + kOffCreated);
    e.ftModified = Get64(p + kOffModified);
    e.nStart = Get32(p + kOffStart);
    // In version 3 only the low 32 bits of the size count; the upper half may hold leftovers from
    // other writers and must not be read.
    e.nSize = bVersion4 ? Get64(p + kOffSize) : Get32(p + kOffSize);
    return e;
}

void CDirEntry::Serialize(uint8_t* p) const {
    std::memset(p, 0, kDirEntrySize);
    // A longer name is cut without an error, so its length has to be checked beforehand.
    size_t nUnits = std::min<size_t>(strName.size(), kMaxNameUnits);
    for (size_t i = 0; i < nUnits; ++i) Put16(p + 2 * i, strName[i]);
    // The length is in bytes and includes the terminator, which the memset already wrote: a
    // four-unit name gives 2 * (4 + 1) = 10. An empty entry stores 0.
    Put16(p + kOffNameLen, uint16_t(nType == kTypeEmpty ? 0 : 2 * (nUnits + 1)));
    p[kOffType] = nType;
    p[kOffColor] = nColor;
    Put32(p + kOffLeft, nLeft);
    Put32(p + kOffRight, nRight);
    Put32(p + kOffChild, nChild);
    std::copy(clsid.begin(), clsid.end(), p + kOffClsid);
    Put32(p + kOffStateBits, nStateBits);
    Put64(p + kOffCreated, ftCreated);
    Put64(p + kOffModified, ftModified);
    Put32(p + kOffStart, nStart);
    Put64(p + kOffSize, nSize);
}

// Maps one UTF-16 unit to one unit, so folding never changes a name's length. Surrogates and units
// outside the listed ranges come back unchanged.
char16_t UpcaseUnit(char16_t ch) {
    if (ch < 0x80) return InRange(ch, u'a', u'z') ? char16_t(ch - 0x20) : ch;
    if (ch < 0x100) {
        if (ch == 0xB5) return 0x39C;
        if (ch == 0xFF) return 0x178;
        // 0xF7 is the division sign; subtracting 0x20 would make it equal to the multiplication
        // sign, 0xD7.
        if (InRange(ch, 0xE0, 0xFE) && ch != 0xF7) return char16_t(ch - 0x20);
        return ch;
    }
    if (ch < 0x180) {
        // Must precede the pair rule below, which would turn 0x131 into 0x130.
        if (ch == 0x131) return u'I';
        if (ch == 0x17F) return u'S';
        // Here capitals are even and small letters odd: 0x101 becomes 0x100.
        if (InRange(ch, 0x100, 0x137) || InRange(ch, 0x14A, 0x177))
            return (ch & 1) ? char16_t(ch - 1) : ch;
        // Here the parity is reversed, with capitals odd: 0x13A becomes 0x139.
        if (InRange(ch, 0x139, 0x148) || InRange(ch, 0x179, 0x17E))
            return (ch & 1) ? ch : char16_t(ch - 1);
        return ch;
    }
    if (ch == 0x192) return 0x191;
    if (ch >= 0x370 && ch < 0x400) {
        // Final sigma shares its capital with 0x3C3. The range below would give 0x3A2, which is no
        // letter.
        if (ch == 0x3C2) return 0x3A3;
        if (InRange(ch, 0x3B1, 0x3CB)) return char16_t(ch - 0x20);
        if (ch == 0x3AC) return 0x386;
        if (InRange(ch, 0x3AD, 0x3AF)) return char16_t(ch - 0x25);
        if (ch == 0x3CC) return 0x38C;
        if (ch == 0x3CD || ch == 0x3CE) return char16_t(ch - 0x3F);
        return ch;
    }
    if (ch >= 0x400 && ch < 0x530) {
        if (InRange(ch, 0x430, 0x44F)) return char16_t(ch - 0x20);
        if (InRange(ch, 0x450, 0x45F)) return char16_t(ch - 0x50);
        if (InRange(ch, 0x460, 0x481) || InRange(ch, 0x48A, 0x4BF) || InRange(ch, 0x4D0, 0x52F))
            return (ch & 1) ? char16_t(ch - 1) : ch;
        // This letter's capital lies before the pairs, at 0x4C0, so the parity rule below cannot
        // reach it.
        if (ch == 0x4CF) return 0x4C0;
        if (InRange(ch, 0x4C1, 0x4CE)) return (ch & 1) ? ch : char16_t(ch - 1);
        return ch;
    }
    if (InRange(ch, 0x561, 0x586)) return char16_t(ch - 0x30);
    if (InRange(ch, 0xFF41, 0xFF5A)) return char16_t(ch - 0x20);
    return ch;
}

// Length decides before content, as the format's directory trees require: "Z" sorts before "aa".
// Names that differ only in case compare equal, so they cannot be siblings under this order.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t ca = UpcaseUnit(a[i]), cb = UpcaseUnit(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// The limit counts UTF-16 units, so a surrogate pair uses two. A zero unit is refused because
// CDirEntry::Parse stops at the first one and would read the name back shortened.
StgResult CheckElementName(std::u16string_view strName) {
    if (strName.empty() || strName.size() > kMaxNameUnits) return STG_E_INVALIDNAME;
    for (char16_t ch : strName)
        if (ch == u'/' || ch == u'\\' || ch == u':' || ch == u'!' || ch == 0)
            return STG_E_INVALIDNAME;
    return S_OK;
}

}  // namespace platform::cfb
