/*
 * Moves part looks between memory and their packed records, for a one-look descriptor file, a
 * whole outfit item and a raw byte span. One templated reader serves both the archive and the
 * span, so both accept the same layout, and the writer puts the fields out in that same order. The
 * path functions open a file and hand it to the file functions, which do their work inside
 * ArchiveCall. When reading from a file, the caller's object is assigned only after the last field
 * has arrived.
 */
#include "actors/model/PartLook.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "geometry/ArchiveIO.h"
#include "platform/files/File.h"

// The offsets follow from the field sizes: 65 + 65 = 130, and 130 + 6 * 81 = 616, which is
// divisible by 4, so no padding comes before the integers. Nine integers then end at 652. A
// changed field stops the build here instead of shifting the record.
static_assert(offsetof(PartLook, m_szSurface) == 0);
static_assert(offsetof(PartLook, m_szSecond) == 65);
static_assert(offsetof(PartLook, m_aszTexture) == 130);
static_assert(offsetof(PartLook, m_nScaleX) == 616);
static_assert(offsetof(PartLook, m_nOne) == 628);
static_assert(offsetof(PartLook, m_nRed) == 632);
static_assert(offsetof(PartLook, m_nFlags) == 644);
static_assert(offsetof(PartLook, m_nLight) == 648);
static_assert(sizeof(PartLook) == kPartLookSize);

namespace {

// A comment comes from a description file of at most 2,000,000 bytes; a longer length can only
// be damage.
constexpr size_t kOutfitTextLimit = 2'000'001;

template <size_t N>
void CopyCut(std::array<char, N>& field, const std::string& strText) {
    // WriteLook stores the whole array, so the tail of a longer earlier name must be cleared
    // first. Copying at most N - 1 characters keeps the terminator: an 81-byte texture field holds
    // the first 80 characters of a 100-character name.
    field.fill(0);
    std::copy_n(strText.begin(), std::min(strText.size(), N - 1), field.begin());
}

// A look record held in memory, read with the file reader's calls; the caller checks the size.
class CRecordReader {
public:
    explicit CRecordReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    void Bytes(void* pBuf, size_t nCount) {
        std::copy_n(m_bytes.data() + m_nAt, nCount, static_cast<uint8_t*>(pBuf));
        m_nAt += nCount;
    }
    int32_t I32() {
        uint32_t n = 0;
        // The lowest byte comes first whatever the byte order of the machine: 8C 02 00 00 gives
        // 652.
        for (size_t i = 0; i < 4; ++i) n |= uint32_t(m_bytes[m_nAt + i]) << (8 * i);
        m_nAt += 4;
        return int32_t(n);
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_nAt = 0;
};

template <class Reader, size_t N>
void ReadText(Reader& ar, std::array<char, N>& field) {
    // All N bytes are taken even when the text ends early, so the next field starts at its own
    // offset.
    ar.Bytes(field.data(), N);
    field[N - 1] = 0;  // a foreign item's text stays inside its field
}

void WriteLook(CArchiveWriter& ar, const PartLook& look) {
    ar.Bytes(look.m_szSurface.data(), look.m_szSurface.size());
    ar.Bytes(look.m_szSecond.data(), look.m_szSecond.size());
    for (const auto& szTexture : look.m_aszTexture) ar.Bytes(szTexture.data(), szTexture.size());
    // The literal 1 fills the word at 628 whatever m_nOne holds.
    for (int32_t n : {look.m_nScaleX, look.m_nScaleY, look.m_nScaleZ, int32_t(1), look.m_nRed,
                      look.m_nGreen, look.m_nBlue, look.m_nFlags, look.m_nLight})
        ar.I32(n);
}

template <class Reader>
PartLook ReadLook(Reader& ar) {
    PartLook look;
    ReadText(ar, look.m_szSurface);
    ReadText(ar, look.m_szSecond);
    for (auto& szTexture : look.m_aszTexture) ReadText(ar, szTexture);
    look.m_nScaleX = ar.I32();
    look.m_nScaleY = ar.I32();
    look.m_nScaleZ = ar.I32();
    // The call still has to be made, because it moves the reader on to the colour; m_nOne keeps
    // its default of 1.
    ar.I32();  // the word at 628 is not read
    look.m_nRed = ar.I32();
    look.m_nGreen = ar.I32();
    look.m_nBlue = ar.I32();
    look.m_nFlags = ar.I32();
    look.m_nLight = ar.I32();
    return look;
}

void WriteCounted(CArchiveWriter& ar, const std::string& strText) {
    ar.U32(uint32_t(strText.size()));
    if (!strText.empty()) ar.Bytes(strText.data(), strText.size());
}

// The limit holds for the picture name as well as for the comment.
std::string ReadCounted(CArchiveReader& ar) { return ar.Text(ar.U32(), kOutfitTextLimit); }

std::string Upper(std::string str) {
    // toupper is undefined for negative values other than EOF, and letters above 127 are negative
    // where char is signed, hence the cast.
    for (char& c : str) c = char(std::toupper(static_cast<unsigned char>(c)));
    return str;
}

}  // namespace

int PartLook::Write(platform::File& file) const {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        WriteLook(ar, *this);
        // Flushing inside the call lets an error met here count in the result.
        ar.Flush();
    });
}

int PartLook::Read(platform::File& file) {
    return ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        *this = ReadLook(ar);
    });
}

bool PartLookFromRecord(std::span<const uint8_t> record, PartLook& look) {
    look = PartLook{};
    // CRecordReader has no bounds check of its own, so this test has to come first. Bytes after
    // the first 652 are ignored.
    if (record.size() < kPartLookSize) return false;
    CRecordReader reader(record.first(kPartLookSize));
    look = ReadLook(reader);
    return true;
}

uint32_t PartLook::Colour() const {
    // Each mask keeps the low byte, so a stored 300 counts as 44. Red 255, green 128 and blue 0
    // give 0x0080FF.
    return uint32_t(m_nRed & 0xff) | uint32_t(m_nGreen & 0xff) << 8 |
           uint32_t(m_nBlue & 0xff) << 16;
}

void PartLook::SetSurface(const std::string& strName) { CopyCut(m_szSurface, strName); }

void PartLook::SetTexture(size_t nSlot, const std::string& strName) {
    CopyCut(m_aszTexture[nSlot], strName);
}

int WriteOutfitItem(platform::File& file, const COutfitItem& item) {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.U32(uint32_t(item.m_looks.size()));
        for (const PartLook& look : item.m_looks) WriteLook(ar, look);
        WriteCounted(ar, item.m_strPicture);
        WriteCounted(ar, item.m_strComment);
        ar.Flush();
    });
}

int ReadOutfitItem(platform::File& file, COutfitItem& item) {
    return ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        uint32_t nLooks = ar.U32();
        // Checked before anything is allocated: a foreign count may be any number.
        if (uint64_t(nLooks) * kPartLookSize > ar.Remaining())
            ar.Fail(platform::EFileCause::EndOfFile);
        // Filled aside and moved over at the end, so a failure halfway leaves the caller's item
        // whole. The count check above multiplies in 64 bits: 7,000,000 looks need 4,564,000,000
        // bytes, which would wrap in 32 bits and pass as a small size.
        COutfitItem read;
        read.m_looks.reserve(nLooks);
        for (uint32_t i = 0; i < nLooks; ++i) read.m_looks.push_back(ReadLook(ar));
        read.m_strPicture = ReadCounted(ar);
        read.m_strComment = ReadCounted(ar);
        item = std::move(read);
    });
}

namespace {

template <typename Fn>
int WithFile(const std::string& strPath, uint32_t nFlags, Fn&& fn) {
    platform::File file;
    if (strPath.empty() || !file.Open(strPath, nFlags)) return 0;
    return fn(file);
}

constexpr uint32_t kWriteFlags = platform::File::modeCreate | platform::File::modeWrite;

}  // namespace

int StoreOutfitItem(const std::string& strPath, const COutfitItem& item) {
    return WithFile(strPath, kWriteFlags,
                    [&](platform::File& file) { return WriteOutfitItem(file, item); });
}

int LoadOutfitItem(const std::string& strPath, COutfitItem& item) {
    return WithFile(strPath, platform::File::modeRead,
                    [&](platform::File& file) { return ReadOutfitItem(file, item); });
}

int StoreGraphDescItem(const std::string& strPath, const PartLook& look) {
    return WithFile(strPath, kWriteFlags, [&](platform::File& file) { return look.Write(file); });
}

int LoadGraphDescItem(const std::string& strPath, PartLook& look) {
    return WithFile(strPath, platform::File::modeRead,
                    [&](platform::File& file) { return look.Read(file); });
}

std::string OutfitItemName(const std::string& strTemplate, const std::string& strOutfit) {
    // The case is kept here, while the descriptor name below is upper-cased in both halves:
    // "Human" and "Head" give "HUMAN@HEAD".
    return strTemplate + "@" + strOutfit;
}

std::string GraphDescItemName(const std::string& strTemplate, const std::string& strPart) {
    return Upper(strTemplate + "@" + strPart);
}
