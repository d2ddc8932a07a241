/*
 * Turns a sub-part record into the bytes of a stream and back, and copies an assembly part into
 * such a record. One template walks the fields in stream order and is driven either by a reader
 * over a byte span or by a writer appending to a string, so both directions share one layout.
 * Writing builds the complete bytes in memory before the file is touched. Reading fills a
 * temporary record and hands it over only when the whole layout succeeded. A stream is a count
 * followed by records without sizes or separators, so reader and writer must use the same layout
 * kind.
 */
#include "actors/model/SubPartRecord.h"

#include <cassert>
#include <cstring>

#include "base/image/Dib.h"
#include "geometry/ArchiveIO.h"
#include "platform/files/File.h"
#include "script/runtime/AtomTable.h"

namespace {

// A record holds two runs of this length; the reader skips them without looking at their values,
// the writer fills them with zeros.
constexpr size_t kReservedBytes = 16;
// The fewest bytes one decoration and one wrap joint take: a later count is checked against
// them before anything is allocated.
constexpr size_t kDecorationMinBytes = 4 + 4 + 4 + sizeof(AsmColourBlock);
constexpr size_t kJointMinBytes = 4;

// Reads a record from memory. After the first failure every read gives 0 or nothing, so the
// layout runs to its end without checks of its own and the caller looks at Ok() once.
class CRecordIn {
public:
    explicit CRecordIn(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_bOk; }
    size_t Used() const { return m_nAt; }

    void Word(uint32_t& n) { n = Get32(); }
    void Word(int32_t& n) { n = int32_t(Get32()); }
    void Zeros(size_t nCount) { Take(nCount); }
    // An overlong name fails the whole record, whereas an identity or joint text of unsuitable
    // length is skipped and left empty.
    void Name(std::string& strName) {
        uint32_t nLength = Get32();
        if (nLength > kSubPartMaxName) return Fail();
        const uint8_t* p = Take(nLength);
        if (p) strName.assign(reinterpret_cast<const char*>(p), nLength);
    }
    // The writers never give 64 characters or more; such an identity is left empty. Like every
    // text of the program, an identity ends at a NUL.
    void Identity(SubPartIdentity& identity) {
        uint32_t nLength = Get32();
        const uint8_t* p = Take(nLength);
        identity.fill(0);
        // With at most 63 characters copied into the zeroed field, a NUL always remains at its
        // end.
        if (!p || nLength < 1 || nLength >= identity.size()) return;
        std::memcpy(identity.data(), p, strnlen(reinterpret_cast<const char*>(p), nLength));
    }
    // An atom's text ends at a NUL too.
    void Joint(uint32_t& nAtom) {
        uint32_t nLength = Get32();
        const char* p = reinterpret_cast<const char*>(Take(nLength));
        // A length of 0 or above the limit gives atom 0 without failing the record; the text's
        // bytes are already consumed, so the next field is still read from the right place.
        nAtom = p && nLength >= 1 && nLength <= kSubPartMaxName
                    ? Symbols.Add(p, uint32_t(strnlen(p, nLength)))
                    : 0;
    }
    template <class T>
    void Count(std::vector<T>& items, size_t nMax, size_t nMinBytes) {
        uint32_t nCount = Get32();
        // The product is taken in 64 bits so that it cannot wrap. Three wrap joints need at least
        // 3 * 4 = 12 bytes, so a count of 3 with 11 bytes left fails here. The list is emptied on
        // failure, which leaves the layout's loop over it nothing to do.
        if (!m_bOk || nCount > nMax || uint64_t(nCount) * nMinBytes > Left()) {
            items.clear();
            return Fail();
        }
        items.resize(nCount);
    }

private:
    size_t Left() const { return m_bytes.size() - m_nAt; }
    void Fail() { m_bOk = false; }
    const uint8_t* Take(uint64_t nCount) {
        // Comparing with the bytes left, rather than adding to the position first, keeps a huge
        // length from overflowing. A failed take does not move the position, and the failure
        // sticks.
        if (!m_bOk || nCount > Left()) {
            Fail();
            return nullptr;
        }
        const uint8_t* p = m_bytes.data() + m_nAt;
        m_nAt += size_t(nCount);
        return p;
    }
    uint32_t Get32() {
        const uint8_t* p = Take(4);
        return p ? dib::Get32(p) : 0;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_nAt = 0;
    bool m_bOk = true;
};

// Writes a record into memory, little-endian; the file writers hand the bytes over in one call.
class CRecordOut {
public:
    explicit CRecordOut(std::string& bytes) : m_bytes(bytes) {}

    void Word(uint32_t n) {
        // Lowest byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i) m_bytes.push_back(char(n >> (8 * i)));
    }
    void Word(int32_t n) { Word(uint32_t(n)); }
    void Zeros(size_t nCount) {
        assert(nCount <= kReservedBytes);
        m_bytes.append(nCount, '\0');
    }
    void Name(const std::string& strName) { Text(strName.data(), strName.size()); }
    void Identity(const SubPartIdentity& identity) {
        // The scan stops at 63 characters, the longest identity the reader keeps.
        Text(identity.data(), strnlen(identity.data(), identity.size() - 1));
    }
    // Atom 0 has no text: it is written empty and reads back as 0.
    void Joint(uint32_t nAtom) {
        // The joint is stored as its text, not its number, because the reader obtains the atom by
        // adding the text to its own symbol table.
        const char* pszText = Symbols.TextOrNull(nAtom);
        Text(pszText, pszText ? std::strlen(pszText) : 0);
    }
    template <class T>
    void Count(const std::vector<T>& items, size_t nMax, size_t) {
        assert(items.size() <= nMax);
        (void)nMax;
        Word(uint32_t(items.size()));
    }

private:
    void Text(const char* p, size_t nLength) {
        Word(uint32_t(nLength));
        // The pointer may be null when the length is 0, as for an atom without text, so it is used
        // only for a real length.
        if (nLength) m_bytes.append(p, nLength);
    }

    std::string& m_bytes;
};

// The one statement of the record layout, for the reader (Rec = SubPartMesh) and the writer
// (Rec = const SubPartMesh).
template <class Io, class Rec>
void Layout(Io& io, Rec& r, ESubPartStream layout) {
    // Only the field belonging to the chosen layout is touched: names leave the identities alone,
    // and identities leave the names alone.
    auto text = [&](auto& strName, auto& identity) {
        if (layout == ESubPartStream::Names)
            io.Name(strName);
        else
            io.Identity(identity);
    };
    // The order of these calls is the stream format, so moving, adding or dropping one makes
    // existing streams unreadable. With no texts, decorations or joints a record takes 72 bytes:
    // ten 4-byte words, counting the two empty text lengths and the two counts, plus twice 16
    // reserved bytes.
    io.Word(r.m_nFlags);
    io.Zeros(kReservedBytes);
    text(r.m_strSurface, r.m_surfaceId);
    io.Word(r.m_nPaintFlags);
    text(r.m_strTexture, r.m_textureId);
    io.Word(r.m_nPaintWidth);
    io.Word(r.m_nPaintHeight);
    io.Word(r.m_nPaintColour);
    // When reading, this call sizes the list that the loop below then fills; when writing, it only
    // emits the size.
    io.Count(r.m_decorations, kSubPartMaxDecorations, kDecorationMinBytes);
    for (auto& decoration : r.m_decorations) {
        io.Word(decoration.nX);
        io.Word(decoration.nY);
        text(decoration.strName, decoration.identity);
        for (auto& nColour : decoration.colours) io.Word(nColour);
    }
    io.Word(r.m_nWrapMode);
    io.Zeros(kReservedBytes);
    io.Count(r.m_wrapJoints, kSubPartMaxWrapJoints, kJointMinBytes);
    for (auto& nJoint : r.m_wrapJoints) io.Joint(nJoint);
}

int WriteBytes(platform::File& file, const std::string& bytes) {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.Bytes(bytes.data(), bytes.size());
        // Flushing inside the call puts a failure of the flush under the same handling as one of
        // the write.
        ar.Flush();
    });
}

int WriteRecord(platform::File& file, const SubPartMesh& record, ESubPartStream layout) {
    std::string bytes;
    CRecordOut out(bytes);
    Layout(out, record, layout);
    return WriteBytes(file, bytes);
}

bool ReadRecord(SubPartMesh& record, std::span<const uint8_t> bytes, size_t& nUsed,
                ESubPartStream layout) {
    // Reading into a fresh record keeps the caller's record and nUsed unchanged on failure. On
    // success the whole record is replaced, so fields the layout does not carry return to their
    // defaults; reading identities, for instance, clears names held before.
    SubPartMesh read;
    CRecordIn in(bytes);
    Layout(in, read, layout);
    if (!in.Ok()) return false;
    record = std::move(read);
    nUsed = in.Used();
    return true;
}

}  // namespace

// The identities stay empty, here and in the decorations, so they must be filled in before the
// record is written in the identity layout, or its texts come out with length 0.
SubPartMesh SubPartMesh::FromAsmPart(const AsmPart& part) {
    SubPartMesh record;
    record.m_nFlags = part.m_nFlags;
    record.m_nPaintFlags = part.m_nPaintFlags;
    record.m_strSurface = part.m_strSurface;
    record.m_nWrapMode = part.m_nWrapMode;
    record.m_wrapJoints = part.m_wrapJoints;
    record.m_nPaintColour = part.m_nPaintColour;
    record.m_nPaintWidth = part.m_nPaintWidth;
    record.m_nPaintHeight = part.m_nPaintHeight;
    record.m_strTexture = part.m_strPaintTexture;
    record.m_decorations.reserve(part.m_decorations.size());
    for (const AsmDecoration& decoration : part.m_decorations)
        record.m_decorations.push_back(
            {decoration.nX, decoration.nY, decoration.strName, {}, decoration.colours});
    return record;
}

int SubPartMesh::WriteWithNames(platform::File& file) const {
    return WriteRecord(file, *this, ESubPartStream::Names);
}

int SubPartMesh::WriteWithIdentities(platform::File& file) const {
    return WriteRecord(file, *this, ESubPartStream::Identities);
}

bool SubPartMesh::FromPackageEntry(std::span<const uint8_t> bytes, size_t& nUsed) {
    return ReadRecord(*this, bytes, nUsed, ESubPartStream::Names);
}

bool SubPartMesh::ReadWithIdentities(std::span<const uint8_t> bytes, size_t& nUsed) {
    return ReadRecord(*this, bytes, nUsed, ESubPartStream::Identities);
}

std::string SubPartStreamBytes(std::span<const SubPartMesh> records, ESubPartStream layout) {
    std::string bytes;
    CRecordOut out(bytes);
    out.Word(uint32_t(records.size()));
    for (const SubPartMesh& record : records) Layout(out, record, layout);
    return bytes;
}

int WriteSubPartStream(platform::File& file, std::span<const SubPartMesh> records,
                       ESubPartStream layout) {
    return WriteBytes(file, SubPartStreamBytes(records, layout));
}

std::optional<std::vector<SubPartMesh>> ReadSubPartStream(std::span<const uint8_t> bytes,
                                                          ESubPartStream layout) {
    // Too few bytes for the count is a failure, while a count of 0 gives an empty list.
    if (bytes.size() < 4) return std::nullopt;
    uint32_t nCount = dib::Get32(bytes.data());
    size_t nAt = 4;
    std::vector<SubPartMesh> records;
    // Grows record by record: the count is foreign, the bytes bound what can be read.
    for (uint32_t i = 0; i < nCount; ++i) {
        SubPartMesh record;
        size_t nUsed = 0;
        // A record needs at least 72 bytes, so an exaggerated count ends here once the bytes run
        // out, and the records already read are dropped with it. Bytes after the last counted
        // record are ignored.
        if (!ReadRecord(record, bytes.subspan(nAt), nUsed, layout)) return std::nullopt;
        // The next record starts where this one ended; nUsed never exceeds the bytes passed in, so
        // the position stays within the span.
        nAt += nUsed;
        records.push_back(std::move(record));
    }
    return records;
}
