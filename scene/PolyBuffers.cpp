// The scene's three polygon buffers: fixed-size records in reserved address ranges that never
// move, committed a page at a time. Every write checks the committed end first, so a record is
// never written where no memory is, and a failed append leaves the count and the records before
// it as they were.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// The corners of the whole texture in polygon order, used when a caller gives no coordinates. A
// triangle takes the first three pairs.
constexpr float kDefaultUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The count is widened before the multiplication, so the product is not limited to 32 bits. The
// count must not be negative, or the result would be huge.
size_t RecordBytes(int32_t nRecords) { return size_t(nRecords) * sizeof(ScenePolygon); }

uint16_t FlagArgs(bool bFShorten, bool bTransp, bool bTextured, bool bTransp2) {
    return uint16_t((bFShorten ? kScenePolyFShorten : 0) | (bTransp ? kScenePolyTransp : 0) |
                    (bTextured ? kScenePolyTextured : 0) | (bTransp2 ? kScenePolyTransp2 : 0));
}

}  // namespace

// Reverses the order of the corners in place by swapping the second with the last: 0 1 2 3 becomes
// 0 3 2 1, and 0 1 2 becomes 0 2 1. Corner 0 stays first. The texture pairs move along, so that
// each stays with its corner. Other counts are left alone.
void FlipPolygonWinding(int32_t nCount, float (*pPoints)[3], float (*pUV)[2]) {
    if (nCount != 3 && nCount != 4) return;
    int32_t nLast = nCount - 1;
    for (int k = 0; k < 3; ++k) std::swap(pPoints[1][k], pPoints[nLast][k]);
    if (pUV)
        for (int k = 0; k < 2; ++k) std::swap(pUV[1][k], pUV[nLast][k]);
}

// A number that is neither the back nor the fore buffer gives the temporary one; there is no error
// for an unknown number.
CScene::CPolyBuffer& CScene::Buffer(int32_t nBuffer) {
    return nBuffer == kBackBuffer ? m_back : nBuffer == kForeBuffer ? m_fore : m_temp;
}

const CScene::CPolyBuffer& CScene::Buffer(int32_t nBuffer) const {
    return nBuffer == kBackBuffer ? m_back : nBuffer == kForeBuffer ? m_fore : m_temp;
}

int32_t CScene::PolyCount(int32_t nBuffer) const { return Buffer(nBuffer).nCount; }
const ScenePolygon* CScene::Polygons(int32_t nBuffer) const { return Buffer(nBuffer).Records(); }
size_t CScene::Committed(int32_t nBuffer) const { return Buffer(nBuffer).nCommitted; }
size_t CScene::Limit(int32_t nBuffer) const { return Buffer(nBuffer).nLimit; }

// Reserves the full limit as addresses and commits just the first page. Fixing the range at its
// full size is what lets the records grow without moving.
void CScene::Reserve(CPolyBuffer& buf) {
    buf.range = platform::CVirtualRange(buf.nLimit);
    if (!buf.range.Reserved() || buf.nLimit < kPolyBufPage || !buf.range.Commit(kPolyBufPage)) {
        // The range is given back before the exception, so Reserved() is false again and the next
        // append starts over instead of using a range without pages.
        buf.range.Release();
        AppErrorStr("Scene", __LINE__, "VirtualAlloc(): out of memory");
        RaiseAppCppException(__FILE__, __LINE__);
    }
    buf.nCommitted = kPolyBufPage;
}

// Commits page by page until nBytes fit. Commit takes the total size from the start, not the
// increase: going from one page to two and a half asks for two pages and then three. nCommitted
// follows each success, so after a failure it still tells the truth about the pages that were had.
bool CScene::Grow(CPolyBuffer& buf, size_t nBytes) {
    while (buf.nCommitted < nBytes) {
        size_t nNext = buf.nCommitted + kPolyBufPage;
        if (nNext > buf.nLimit || !buf.range.Commit(nNext)) return false;
        buf.nCommitted = nNext;
    }
    return true;
}

// Must not return: NextRecord and ReplacePolygonRange go straight on to use the memory after
// calling it, so the raise at the end is what keeps them from writing past the committed pages.
void CScene::OutOfMemory(const CPolyBuffer& buf, const char* pszOperation) {
    DebugLogText("C CScene::Exception\n");
    std::string strMessage = std::string("OUT OF MEMORY for ") + buf.pszName;
    AppErrorStr(__FILE__, __LINE__, strMessage.c_str());
    DebugLogF("Exception in CScene::%s\n", pszOperation);
    RaiseAppCppException(__FILE__, __LINE__);
}

// Hands out the slot behind the last record without counting it; the caller raises nCount once the
// slot is filled. The first append to a buffer also reserves its range.
ScenePolygon& CScene::NextRecord(CPolyBuffer& buf, const char* pszOperation) {
    if (!buf.range.Reserved()) Reserve(buf);
    if (!Grow(buf, RecordBytes(buf.nCount + 1))) OutOfMemory(buf, pszOperation);
    return buf.Records()[buf.nCount];
}

// Writes one record and returns its index, which is the count before the append. The index stays
// right until records before it are replaced or the buffer is cleared.
int32_t CScene::AppendPolygon(int32_t nBuffer, int32_t nCount, const float* pPoints,
                              uint16_t nFlags, int32_t nTexOrColor, const float* pUV,
                              int32_t nBrightness, int32_t nTransparency) {
    CPolyBuffer& buf = Buffer(nBuffer);
    ScenePolygon& rec = NextRecord(buf, buf.pszAppend);
    // Set by AppendMarker for a single append. The record is blanked, with -1 in its reserved
    // word, and the other arguments are ignored; the caller then fills in the mark.
    if (m_bReserveOnly) {
        std::memset(&rec, 0, sizeof rec);
        int32_t nReserved = -1;
        std::memcpy(reinterpret_cast<uint8_t*>(&rec) + kSceneReservedWord, &nReserved,
                    sizeof nReserved);
        return buf.nCount++;
    }
    // Only the copying is held to the four corners a record has room for; nVertices below takes
    // nCount as it was given.
    int32_t nCorners = std::clamp(nCount, 0, 4);
    // The record is put together in a zeroed local and copied in one piece, so corners that are
    // not given read as zero and nothing is left over from an earlier use of the slot.
    ScenePolygon out{};
    uint8_t* pOut = reinterpret_cast<uint8_t*>(&out);
    out.nVertices = nCount;
    if (pPoints)
        std::memcpy(pOut + offsetof(ScenePolygon, afPoints), pPoints,
                    sizeof(float) * 3 * size_t(nCorners));
    out.nTexOrColor = nTexOrColor;
    std::memcpy(pOut + kScenePayloadOffset, pUV ? pUV : &kDefaultUV[0][0],
                sizeof(float) * 2 * size_t(nCorners));
    out.nFlags = nFlags;
    out.nBrightness = uint8_t(nBrightness);
    out.nTransparency = uint8_t(nTransparency);
    std::memcpy(&rec, &out, sizeof out);
    return buf.nCount++;
}

int32_t CScene::AddBPolygon(int32_t nCount, const float* pPoints, bool bFShorten, bool bTransp,
                            bool bTextured, int32_t nTexOrColor, const float* pUV,
                            int32_t nBrightness, int32_t nTransparency, bool bTransp2) {
    return AppendPolygon(kBackBuffer, nCount, pPoints,
                         FlagArgs(bFShorten, bTransp, bTextured, bTransp2), nTexOrColor, pUV,
                         nBrightness, nTransparency);
}

int32_t CScene::AddFPolygon(int32_t nCount, const float* pPoints, bool bFShorten, bool bTransp,
                            bool bTextured, int32_t nTexOrColor, const float* pUV,
                            int32_t nBrightness, int32_t nTransparency, bool bTransp2,
                            uint32_t nMaterial) {
    // The low two bits of the material go into flag bits 8 and 9: material 2 adds 0x200, and
    // material 5 is cut to 1 and adds 0x100.
    uint16_t nFlags = FlagArgs(bFShorten, bTransp, bTextured, bTransp2) |
                      uint16_t((nMaterial & 0x3u) << 8);
    return AppendPolygon(kForeBuffer, nCount, pPoints, nFlags, nTexOrColor, pUV, nBrightness,
                         nTransparency);
}

int32_t CScene::AddTempPolygon(int32_t nCount, const float* pPoints, bool bFShorten,
                               bool bTransp, bool bTextured, int32_t nTexOrColor,
                               const float* pUV, int32_t nBrightness, int32_t nTransparency,
                               bool bTransp2) {
    return AppendPolygon(kTempBuffer, nCount, pPoints,
                         FlagArgs(bFShorten, bTransp, bTextured, bTransp2), nTexOrColor, pUV,
                         nBrightness, nTransparency);
}

int32_t CScene::AddCustomPolygon(int32_t nBuffer, const void* pOwner, int32_t nCount,
                                 const float* pCorners) {
    // The record holds four corners.
    nCount = std::clamp(nCount, 0, 4);
    int32_t n = AppendPolygon(nBuffer, nCount, pCorners, 0, -1, nullptr, 31, 100);
    ScenePolygon& rec = Buffer(nBuffer).Records()[n];
    // The corner count is folded into the mark, and a reader gets it back as kMarkCustomBase -
    // nVertices. It is set after the append, because AppendPolygon needs the plain count to copy
    // the corners.
    rec.nVertices = kMarkCustomBase - nCount;
    SetPayloadObject(rec, pOwner);
    return n;
}

// Appends a record that carries a mark in nVertices, and perhaps an object, instead of a surface.
int32_t CScene::AppendMarker(int32_t nBuffer, int32_t nMark, const void* pObject) {
    m_bReserveOnly = true;
    int32_t n;
    try {
        n = AppendPolygon(nBuffer, 0, nullptr, 0, 0, nullptr, 0, 0);
    } catch (...) {
        // If the append throws, the switch must go off here; left on, later polygons would be
        // stored as blank records.
        m_bReserveOnly = false;
        throw;
    }
    m_bReserveOnly = false;
    ScenePolygon& rec = Buffer(nBuffer).Records()[n];
    rec.nVertices = nMark;
    if (pObject) SetPayloadObject(rec, pObject);
    return n;
}

int32_t CScene::AddBoundsMarker(int32_t nBuffer, const void* pFeature, bool bOpening) {
    return AppendMarker(nBuffer, bOpening ? kMarkBoundsOpen : kMarkBoundsClose, pFeature);
}

int32_t CScene::AddCullMarker(int32_t nBuffer, bool bOn) {
    return AppendMarker(nBuffer, bOn ? kMarkCullOn : kMarkCullOff, nullptr);
}

int32_t CScene::AddSectionMarker(int32_t nBuffer, const void* pSection, bool bOpening) {
    return AppendMarker(nBuffer, bOpening ? kMarkSectionOpen : kMarkSectionClose, pSection);
}

// Opens a group and returns the index of its first record, or -1 if one is already open, so portal
// groups cannot nest. m_nPortalStart is the open flag as well as the index. The record is added as
// a four-cornered polygon, to get its corners stored, and then turned into a mark.
int32_t CScene::BeginPortalGroup(int32_t nBuffer, const float (*pCorners)[3]) {
    if (m_nPortalStart >= 0) return -1;
    int32_t n = AppendPolygon(nBuffer, 4, &pCorners[0][0], 0, 0, nullptr, 31, 100);
    Buffer(nBuffer).Records()[n].nVertices = kMarkPortalBegin;
    m_nPortalStart = n;
    // Kept because EndPortalGroup takes no arguments and must write to the same buffer.
    m_nPortalBuffer = nBuffer;
    return n;
}

int32_t CScene::EndPortalGroup() {
    if (m_nPortalStart < 0) return -1;
    CPolyBuffer& buf = Buffer(m_nPortalBuffer);
    int32_t nStart = m_nPortalStart;
    // Closed before the end marker is added, so an append that throws does not leave the group
    // open for good.
    m_nPortalStart = -1;
    // The buffer may have been emptied while the group was open.
    if (nStart < buf.nCount) buf.Records()[nStart].nTexOrColor = buf.nCount - nStart - 1;
    return AppendMarker(m_nPortalBuffer, kMarkPortalEnd, nullptr);
}

// Opens a region group, tracked apart from the portal group, so one of each can be open at once.
// Up to five regions are kept, unused places hold -1, and further ones are dropped.
int32_t CScene::BeginRegionGroup(int32_t nBuffer, int32_t nRegions, const int32_t* pRegions) {
    if (m_nRegionStart >= 0) return -1;
    int32_t anRegion[5] = {-1, -1, -1, -1, -1};
    for (int32_t i = 0; i < std::min(nRegions, 5); ++i) anRegion[i] = pRegions[i];
    int32_t n = AppendMarker(nBuffer, kMarkRegionBegin, nullptr);
    SetPayloadRegions(Buffer(nBuffer).Records()[n], anRegion);
    m_nRegionStart = n;
    m_nRegionBuffer = nBuffer;
    return n;
}

// Closes the region group by writing the number of records after its first one into that record.
// Unlike a portal group it gets no end marker, so this number alone tells where the group ends.
// With the start at 20 and 25 records in the buffer, it is 4.
int CScene::EndRegionGroup() {
    if (m_nRegionStart < 0) return 0;
    CPolyBuffer& buf = Buffer(m_nRegionBuffer);
    if (m_nRegionStart < buf.nCount)
        buf.Records()[m_nRegionStart].nTexOrColor = buf.nCount - m_nRegionStart - 1;
    m_nRegionStart = -1;
    return 1;
}

// Replaces records nFirst to nLast, both included, by nCount others. nLast = nFirst - 1 names an
// empty range and inserts before nFirst; nCount = 0 deletes. A bad range is logged and returns 0
// with nothing changed, while a lack of memory raises. pRecords must not point into this buffer,
// since the tail is moved before it is read.
int CScene::ReplacePolygonRange(int32_t nBuffer, int32_t nFirst, int32_t nLast,
                                const ScenePolygon* pRecords, int32_t nCount, int32_t nTag1,
                                int32_t nTag2) {
    if (nBuffer != kBackBuffer) nBuffer = kForeBuffer;
    CPolyBuffer& buf = Buffer(nBuffer);
    int32_t n = buf.nCount;
    if (nFirst < 0 || nLast < nFirst - 1 || nLast >= n || nCount < 0 ||
        (nCount > 0 && !pRecords)) {
        DebugLogF("ReplacePolygonRange: bad range %d..%d (%d records) of %d\n", int(nFirst),
                  int(nLast), int(nCount), int(n));
        return 0;
    }
    int32_t nOld = nLast - nFirst + 1;
    // Putting 5 records in place of 5..7 among 20 gives nOld = 3 and nDelta = 2: the 12 records
    // from 8 on move to 10, and the count becomes 22.
    int32_t nDelta = nCount - nOld;
    ScenePolygon* pRec = buf.Records();
    if (nDelta > 0) {
        // The pages come first, so that nothing moves when they cannot be had.
        if (!EnsurePolyBufCapacity(nBuffer, n + nDelta)) OutOfMemory(buf, "ReplacePolygonRange");
        // Read again because the range may have been reserved just now, inside the call, if
        // nothing had been added to the buffer yet.
        pRec = buf.Records();
    }
    if (nDelta != 0)
        std::memmove(pRec + nFirst + nCount, pRec + nLast + 1, RecordBytes(n - nLast - 1));
    if (nCount > 0) std::memcpy(pRec + nFirst, pRecords, RecordBytes(nCount));
    buf.nCount = n + nDelta;
    // The room's records before the next group's move with the change, so that the group's
    // chunk takes none of them.
    if (nBuffer == kForeBuffer && nFirst < m_nForeChunkStart)
        m_nForeChunkStart = std::max(nFirst, m_nForeChunkStart + nDelta);
    // The room holds index ranges into the buffers, which have to follow the records that moved;
    // without a current room there are none to shift.
    if (g_pCurrentRoom)
        g_pCurrentRoom->ShiftPolyRanges(nBuffer == kBackBuffer ? 1 : 0, nLast, nDelta, nTag1,
                                        nTag2);
    return 1;
}

// Shows or hides the records from nFirst up to but not including nEnd, unlike the inclusive range
// of ReplacePolygonRange. Both ends are cut to the records in use, so a range that is too wide or
// empty is harmless.
int CScene::SetPolygonRangeFlag(int32_t nBuffer, bool bVisible, int32_t nFirst, int32_t nEnd) {
    CPolyBuffer& buf = Buffer(nBuffer);
    nFirst = std::max(nFirst, 0);
    nEnd = std::min(nEnd, buf.nCount);
    for (int32_t i = nFirst; i < nEnd; ++i) {
        ScenePolygon& rec = buf.Records()[i];
        // Marks have a negative nVertices and are not surfaces, so their flags are left as they
        // are.
        if (rec.nVertices < 0) continue;
        if (bVisible)
            rec.nFlags = uint16_t(rec.nFlags & ~kScenePolyHidden);
        else
            rec.nFlags = uint16_t(rec.nFlags | kScenePolyHidden);
    }
    return 1;
}

// The plug-in numbers the buffers 1 back and 0 fore.
void CScene::ClearBPolygons() {
    // Just the count is reset; the pages stay committed, and the next frame's records reuse them
    // without asking for memory.
    m_back.nCount = 0;
    if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->DelPolyBuffer(1);
}

void CScene::ClearFPolygons() {
    m_fore.nCount = 0;
    if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->DelPolyBuffer(0);
}

// No plug-in call here, unlike the other two: this buffer has no number on the plug-in's side.
void CScene::ClearTempPolygons() { m_temp.nCount = 0; }

// Makes sure that nRecords in total, not in addition, fit in the buffer; the count does not
// change. Missing pages are reported and give 0, leaving the caller to decide, but a failed first
// reservation raises.
int CScene::EnsurePolyBufCapacity(int32_t nBuffer, int32_t nRecords) {
    CPolyBuffer& buf = Buffer(nBuffer);
    if (!buf.range.Reserved()) Reserve(buf);
    size_t nBytes = RecordBytes(std::max(nRecords, 0));
    // Rounds up to whole pages: one byte more than two pages makes three. Unlike Grow, the missing
    // pages are then committed in one step, so a refusal leaves the buffer as it was.
    size_t nPages = (nBytes + kPolyBufPage - 1) / kPolyBufPage * kPolyBufPage;
    if (nPages <= buf.nCommitted) return 1;
    if (nPages > buf.nLimit || !buf.range.Commit(nPages)) {
        AppErrorStr(__FILE__, __LINE__, "OUT OF VMEM");
        return 0;
    }
    buf.nCommitted = nPages;
    return 1;
}
