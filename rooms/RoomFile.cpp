// The binary room file: a flat sequence of little-endian fields, every list preceded by its
// count. A room that arrives from a visited host is outside input, so every count, length and
// index is checked before it is used.
#include <cassert>
#include <cstring>

#include "base/errors/LogFile.h"
#include "geometry/ArchiveIO.h"
#include "geometry/Matrix.h"
#include "rooms/ContentName.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"

namespace {

// "TS", 0x00, 0x0A.
constexpr uint32_t kRoomSignature = 0x0A005354;
// Texts pass through a 32000-byte buffer; a longer length comes from a damaged file.
constexpr int32_t kTextLimit = 32000;
// Materials read from a room file take every cell, no rotation, no reflection.
constexpr uint32_t kRoomFileMaterialFlags = kMaterialCells;
// The smallest records, for checking counts against the bytes left.
constexpr uint64_t kDescMinBytes = 112;
// A trigger without points: its point count, its two names, and four bytes for the part that
// ReadLinkWithMarker reads.
constexpr uint64_t kTriggerMinBytes = 4 + 2 * CTriggerArea::kNameSize + 4;
constexpr uint64_t kRegionMinBytes = 4 + 32;
// An empty file name's length, the position and the volume make 20 bytes, so 100 remaining bytes
// admit at most 5 sounds.
constexpr uint64_t kSoundMinBytes = 4 + 12 + 4;

// The fields before the vertices, which the header reader shares.
struct CRoomHead {
    // Kept apart from the read result: a file can be read without error and still carry the wrong
    // signature.
    bool bSignature = false;
    int32_t nReserved0 = 0;
    int32_t bFromDescription = 0;
    // The length as stored, which counts the terminating zero; strDescPath is cut at the first
    // zero and may be shorter.
    int32_t nDescPathLen = 0;
    std::string strDescPath;
    int32_t nFlagWord = 0;
    uint32_t atomInit = 0;
    uint32_t atomExit = 0;
};

// A length of 0 ... 31999; anything else is a damaged file.
size_t TextLength(CArchiveReader& ar, int32_t n) {
    // The cast below relies on Fail not returning, since a negative n would become a huge size_t.
    if (n < 0 || n >= kTextLimit) ar.Fail(platform::EFileCause::InvalidFile);
    return size_t(n);
}

// The name ends at an embedded zero, as the writer's terminated text does, so that a name read
// and written again is the same atom.
uint32_t ReadAtomName(CArchiveReader& ar) {
    std::string strName = ar.Text(ar.U16(), size_t(kTextLimit));
    strName.resize(strnlen(strName.data(), strName.size()));
    // An empty name is atom 0, and WriteAtomName turns atom 0 back into a zero length, so a
    // missing function survives a round trip.
    return strName.empty() ? 0 : Symbols.Add(strName.data(), uint32_t(strName.size()));
}

// An atom that has no text is written as "#", which a later read takes as an ordinary name and not
// as atom 0.
void WriteAtomName(CArchiveWriter& ar, uint32_t nAtom) {
    if (!nAtom) return ar.U16(0);
    const char* pszName = Symbols.TextOrNull(nAtom);
    ar.ShortText(pszName ? pszName : "#");
}

// Fields 1 to 4 (and the path); false for a wrong signature, which is logged.
bool ReadHeadStart(CArchiveReader& ar, CRoomHead& head) {
    // A mismatch is only noted here. The following fields and the path are still read, so head is
    // filled even when the result is false, and a bad path length fails before the mismatch is
    // logged.
    head.bSignature = ar.U32() == kRoomSignature;
    head.nReserved0 = ar.I32();
    head.bFromDescription = ar.I32();
    head.nDescPathLen = ar.I32();
    size_t nPath = TextLength(ar, head.nDescPathLen);
    std::string strPath = ar.Text(nPath, size_t(kTextLimit));
    // Without a zero, find gives npos and substr keeps the whole text.
    head.strDescPath = strPath.substr(0, strPath.find('\0'));
    if (!head.bSignature) DebugLogText("Invalid room signature\n");
    return head.bSignature;
}

// Fields 6 to 9; the name is read and dropped.
void ReadHeadRest(CArchiveReader& ar, CRoomHead& head) {
    // The bytes must still be consumed, or the flag word would be read from the middle of the
    // name. CRoom::Read therefore leaves m_strName as it was.
    ar.Text(ar.U16(), size_t(kTextLimit));
    head.nFlagWord = ar.I32();
    head.atomInit = ReadAtomName(ar);
    head.atomExit = ReadAtomName(ar);
}

// A count of 0 or more whose records fit in the bytes left; a negative count is none.
int32_t ReadCount(CArchiveReader& ar, uint64_t nMinBytes) {
    int32_t n = ar.I32();
    if (n < 0) return 0;
    // The product is formed in 64 bits, so a large count cannot wrap. A count of 1000000 vertices
    // at 12 bytes needs 12000000 remaining bytes and otherwise fails here, before the caller sizes
    // a vector from it.
    if (uint64_t(n) * nMinBytes > ar.Remaining()) ar.Fail(platform::EFileCause::InvalidFile);
    return n;
}

// A name of a fixed field, NUL-padded; one without NUL is a damaged file.
void ReadFixedName(CArchiveReader& ar, char (&szName)[CTriggerArea::kNameSize]) {
    ar.Bytes(szName, sizeof szName);
    // Later uses take the array as a C string, so the end must lie inside it.
    if (!std::memchr(szName, 0, sizeof szName)) ar.Fail(platform::EFileCause::InvalidFile);
}

// A name that becomes a store look-up or a file open on this machine; empty when it breaks the
// rule of names from outside.
std::string CheckedOutsideName(std::string strName, const char* pszTrace) {
    // An empty name is an ordinary case and passes without a log line.
    if (strName.empty()) return strName;
    if (auto checked = OutsideContentName(strName)) return *checked;
    // A refused name does not stop the load. The caller goes on with an empty name and reads the
    // fields that follow.
    DebugLogText(pszTrace);
    return {};
}

// ReadCamera takes the fields back in exactly this order, and the room reader checks the camera
// count against SceneView::kRecordSize, so a new field has to change all three.
void WriteCamera(CArchiveWriter& ar, const SceneView& view) {
    ar.Vector(view.m_vEye);
    ar.Vector(view.m_vTarget);
    ar.Vector(view.m_vUp);
    ar.I32(view.m_nZero);
    for (double d : {view.m_dLeft, view.m_dRight, view.m_dBottom, view.m_dTop, view.m_dNear,
                     view.m_dFar})
        ar.F64(d);
    for (float f : view.m_afMatrix) ar.F32(f);
    ar.Bytes(view.m_abRegions, sizeof view.m_abRegions);
}

SceneView ReadCamera(CArchiveReader& ar) {
    SceneView view;
    view.Init();
    view.m_vEye = ar.Vector();
    view.m_vTarget = ar.Vector();
    view.m_vUp = ar.Vector();
    view.m_nZero = ar.I32();
    for (double* p : {&view.m_dLeft, &view.m_dRight, &view.m_dBottom, &view.m_dTop,
                      &view.m_dNear, &view.m_dFar})
        *p = ar.F64();
    // These values are read only to move past them; the matrix computed below replaces them.
    for (float& f : view.m_afMatrix) f = ar.F32();
    ar.Bytes(view.m_abRegions, sizeof view.m_abRegions);
    CMatrix matrix;
    // The matrix is derived again from eye, target and up, so it agrees with them whatever the
    // file held. The target is passed before the eye.
    LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, matrix);
    std::memcpy(view.m_afMatrix, matrix.m, sizeof view.m_afMatrix);
    return view;
}

void WriteTrigger(CArchiveWriter& ar, const CTriggerArea& area) {
    // The count written comes from m_nPoints but the loop runs over m_pPoints. If they differed,
    // the reader would take the names from the wrong place.
    assert(area.m_nPoints <= 0 || size_t(area.m_nPoints) == area.m_pPoints.size());
    ar.I32(area.m_nPoints);
    if (area.m_nPoints > 0)
        for (const CGroundPoint& p : area.m_pPoints) {
            ar.F64(p.x);
            ar.F64(p.z);
        }
    ar.Bytes(area.m_szOnFunc, sizeof area.m_szOnFunc);
    ar.Bytes(area.m_szOffFunc, sizeof area.m_szOffFunc);
}

void ReadTrigger(CArchiveReader& ar, CTriggerArea& area) {
    // Unlike ReadCount, this keeps a negative count as it is, and WriteTrigger writes it back the
    // same way, without points.
    area.m_nPoints = ar.I32();
    if (area.m_nPoints > 0) {
        // Each point is two doubles, 16 bytes, and the test has to come before the resize.
        if (uint64_t(area.m_nPoints) * 16 > ar.Remaining())
            ar.Fail(platform::EFileCause::InvalidFile);
        area.m_pPoints.resize(size_t(area.m_nPoints));
        for (CGroundPoint& p : area.m_pPoints) {
            p.x = ar.F64();
            p.z = ar.F64();
        }
    }
    ReadFixedName(ar, area.m_szOnFunc);
    ReadFixedName(ar, area.m_szOffFunc);
    // The file holds only the names. The atoms belong to this process's table and are looked up
    // again after each read, with 0 for an empty name.
    area.m_atomOnFunc = area.m_szOnFunc[0] ? Symbols.Add(area.m_szOnFunc) : 0;
    area.m_atomOffFunc = area.m_szOffFunc[0] ? Symbols.Add(area.m_szOffFunc) : 0;
}

// The room's own list as element pointers, unless one is given.
template <class T, class List>
std::vector<const T*> Pick(const std::vector<const T*>* pGiven, const List& own) {
    // A given list wins even when it is empty, so a caller can write a count of 0 although the
    // room has elements.
    if (pGiven) return *pGiven;
    std::vector<const T*> list;
    for (const auto& element : own) {
        // Elements held by smart pointer give the pointer they own, and elements held by value
        // give their address inside the room's list. The result is valid only while that list is
        // not changed.
        if constexpr (requires { element.get(); })
            list.push_back(element.get());
        else
            list.push_back(&element);
    }
    return list;
}

}  // namespace

// Flushed within the call because the next part is written to the same file by another writer.
int CRoom::WriteSignature(platform::File& file) {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.U32(kRoomSignature);
        ar.Flush();
    });
}

int CRoom::ReadSignature(platform::File& file) {
    bool bMatch = false;
    int nResult = ArchiveCall(file, [&] { bMatch = CArchiveReader(file).U32() == kRoomSignature; });
    // Both must hold: a failed read leaves bMatch false, and a clean read of other bytes gives
    // nResult without a match.
    return nResult && bMatch;
}

// The order of the parts is the file format, and Read must follow it step by step. Lists passed in
// replace the room's own walls, ceilings, floors, descriptors, triggers, barriers, cameras and
// sounds; vertices, materials, walk points and regions come from the room itself. An early 0
// leaves a partly written file behind.
int CRoom::Write(platform::File& file, const CRoomFileLists& lists) const {
    assert(size_t(VertexCount()) == m_pVertices.size() || VertexCount() <= 0);
    if (!WriteSignature(file)) return 0;
    int nResult = ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.I32(m_nReserved0);
        ar.I32(m_bFromDescription);
        if (m_pszDescPath.empty()) {
            ar.I32(0);
        } else {
            // The reader would refuse a longer path.
            if (m_pszDescPath.size() + 1 >= size_t(kTextLimit))
                throw platform::FileException(platform::EFileCause::Generic, 0,
                                              file.GetFilePath());
            // The length includes the terminating zero, so "abc" is stored as 4 followed by 4
            // bytes. The longest path that passes the test above has 31998 characters.
            ar.I32(int32_t(m_pszDescPath.size() + 1));
            ar.Bytes(m_pszDescPath.c_str(), m_pszDescPath.size() + 1);
        }
        ar.ShortText(m_strName);
        ar.I32(m_nFlagWord);
        WriteAtomName(ar, m_atomInitFunc);
        WriteAtomName(ar, m_atomExitFunc);
        ar.F32(m_fResolution);
        ar.I32(m_bParsed);
        ar.I32(int32_t(m_pVertices.size()));
        for (const CVector& v : m_pVertices) ar.Vector(v);
        ar.F32(m_fAmbient);
        ar.I32(m_nLights);
        // All slots of both light arrays are written whatever m_nLights says, and Read takes them
        // all back, so this part has a fixed size.
        for (const CVector& v : m_avLight) ar.Vector(v);
        for (float f : m_afLux) ar.F32(f);
        ar.I32(int32_t(m_Materials.size()));
        // The materials write themselves to the file directly, so the count must have left this
        // writer before the first of them.
        ar.Flush();
    });
    if (!nResult) return 0;
    for (const auto& pMaterial : m_Materials)
        if (!pMaterial->WriteRoomRecord(file)) return 0;

    // The count goes out in a call of its own because each section then writes itself to the file.
    // The lambda is generic because walls, ceilings and floors come as vectors of different
    // pointer types.
    auto writeSections = [&](const auto& sections) {
        if (!ArchiveCall(file, [&] {
                CArchiveWriter ar(file);
                ar.I32(int32_t(sections.size()));
                ar.Flush();
            }))
            return false;
        for (const CRoomSurface* pSection : sections)
            if (!pSection->Write(file)) return false;
        return true;
    };
    // Walls, ceilings, floors is the order that Read expects, and the first failure skips the
    // rest.
    if (!writeSections(Pick(lists.pWalls, m_pWalls)) ||
        !writeSections(Pick(lists.pCeilings, m_pCeilings)) ||
        !writeSections(Pick(lists.pFloors, m_pFloors)))
        return 0;

    std::vector<const CPRGroupDesc*> descs;
    if (lists.pGroupDescs) {
        descs = *lists.pGroupDescs;
    } else {
        for (const auto& [nKey, pDesc] : m_GroupDescs) descs.push_back(pDesc.get());
    }
    // Must happen before the count is written: Read takes exactly as many descriptors as the count
    // says.
    std::erase_if(descs, [](const CPRGroupDesc* p) { return !p->IsStorable(); });
    nResult = ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.I32(int32_t(m_pWalk.size()));
        for (const CGroundPoint& p : m_pWalk) {
            ar.F64(p.x);
            ar.F64(p.z);
        }
        for (const CVector& v : m_aTvScreen) ar.Vector(v);
        ar.Vector(m_vStart);
        ar.F32(m_fStartDir);
        // A fixed zero holds the place of a field that Read skips.
        ar.I32(0);
        ar.I32(m_bPanorama);
        ar.I32(m_nPanColor);
        ar.ShortText(m_strPanTexture);
        ar.I32(m_nPanHeight);
        for (int32_t n : m_anPanRegions) ar.I32(n);
        ar.I32(m_bFrustum);
        for (double d : m_adFrustum) ar.F64(d);
        ar.ShortText(m_strControls);
        ar.I32(int32_t(descs.size()));
        ar.Flush();
    });
    if (!nResult) return 0;
    // The count is written already; a failing descriptor has reported its file error.
    for (const CPRGroupDesc* pDesc : descs) pDesc->Write(file);

    // A trigger is stored in two pieces, its own fields and then its link. The link function works
    // on the file itself, so the writer is flushed after each trigger's fields.
    std::vector<const CTriggerArea*> triggers = Pick(lists.pTriggers, m_pTriggers);
    if (!ArchiveCall(file, [&] {
            CArchiveWriter ar(file);
            ar.I32(int32_t(triggers.size()));
            ar.Flush();
        }))
        return 0;
    for (const CTriggerArea* pArea : triggers) {
        if (!ArchiveCall(file, [&] {
                CArchiveWriter ar(file);
                WriteTrigger(ar, *pArea);
                ar.Flush();
            }))
            return 0;
        if (!WriteLinkWithMarker(file, pArea->m_pLink.get())) return 0;
    }

    nResult = ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        std::vector<const RoomBarrier*> barriers = Pick(lists.pBarriers, m_pBarriers);
        ar.I32(int32_t(barriers.size()));
        for (const RoomBarrier* pBarrier : barriers) pBarrier->Write(ar);
        std::vector<const SceneView*> cameras = Pick(lists.pCameras, m_pCameras);
        ar.I32(int32_t(cameras.size()));
        for (const SceneView* pView : cameras) WriteCamera(ar, *pView);
        // The region count closes this block, and the regions then write themselves.
        ar.I32(int32_t(m_pRegions.size()));
        ar.Flush();
    });
    if (!nResult) return 0;
    for (const CRegion& region : m_pRegions)
        if (!region.Write(file)) return 0;

    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        std::vector<const CSoundSource*> sounds = Pick(lists.pSounds, m_pSounds);
        ar.I32(int32_t(sounds.size()));
        for (const CSoundSource* pSound : sounds) {
            ar.LongText(pSound->m_pszFile);
            ar.Vector(pSound->m_vPos);
            ar.F32(pSound->m_fVolume);
        }
        ar.Flush();
    });
}

// Works through the parts in the order of Write. Most lists are built in a local and moved into
// the room once complete, so a failure inside such a list keeps the old one. Parts read earlier
// have already been replaced by then, so after a 0 the room can be a mixture of old and new.
int CRoom::Read(platform::File& file) {
    CRoomHead head;
    bool bSignature = false;
    int32_t nMaterials = 0;
    int nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        bSignature = ReadHeadStart(ar, head);
        m_nReserved0 = head.nReserved0;
        m_bFromDescription = head.bFromDescription;
        // Computed from the cut path and not from the stored length: a stored length of 10 whose
        // text is "abc" followed by zeros gives 4.
        m_nDescPathLen = head.strDescPath.empty() ? 0 : int32_t(head.strDescPath.size() + 1);
        m_pszDescPath = head.strDescPath;
        // This leaves only the lambda, so ArchiveCall can still report success; the test after the
        // call catches the wrong signature.
        if (!bSignature) return;
        ReadHeadRest(ar, head);
        m_nFlagWord = head.nFlagWord;
        m_atomInitFunc = head.atomInit;
        m_atomExitFunc = head.atomExit;
        m_fResolution = ar.F32();
        m_bParsed = ar.I32();
        // A vertex takes 12 bytes, three floats.
        int32_t nVertices = ReadCount(ar, 12);
        std::vector<CVector> vertices(static_cast<size_t>(nVertices));
        for (CVector& v : vertices) v = ar.Vector();
        m_pVertices = std::move(vertices);
        m_fAmbient = ar.F32();
        int32_t nLights = ar.I32();
        // Unlike a negative list count, a light count out of range is not turned into 0 but fails
        // the whole read.
        if (nLights < 0 || nLights > kRoomMaxLights) ar.Fail(platform::EFileCause::InvalidFile);
        m_nLights = nLights;
        for (CVector& v : m_avLight) v = ar.Vector();
        for (float& f : m_afLux) f = ar.F32();
        nMaterials = ReadCount(ar, kMaterialRecordMinBytes);
    });
    if (!nResult || !bSignature) return 0;

    std::vector<std::unique_ptr<CMaterial>> materials;
    for (int32_t i = 0; i < nMaterials; ++i) {
        auto pMaterial = std::make_unique<CMaterial>();
        if (!pMaterial->Read(file)) return 0;
        pMaterial->ResolvePaletteColor();
        // Set after Read and by plain assignment, so it replaces whatever flags the material had
        // by then.
        pMaterial->m_nFlags = kRoomFileMaterialFlags;
        materials.push_back(std::move(pMaterial));
    }
    m_Materials = std::move(materials);

    // Reads one kind of section and takes the class to create from the list's element type. List
    // and count are replaced together, and only after the last section has been read.
    auto readSections = [&](auto& list, int32_t& nCount) {
        using Section = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
        int32_t n = 0;
        // A negative count becomes 0. The list grows with each section that was really read and is
        // not sized from the count.
        if (!ArchiveCall(file, [&] { n = std::max(CArchiveReader(file).I32(), 0); })) return false;
        std::remove_reference_t<decltype(list)> read;
        for (int32_t i = 0; i < n; ++i) {
            auto pSection = std::make_unique<Section>();
            if (!pSection->Read(file)) return false;
            read.push_back(std::move(pSection));
        }
        list = std::move(read);
        nCount = n;
        return true;
    };
    if (!readSections(m_pWalls, m_nWalls) || !readSections(m_pCeilings, m_nCeilings) ||
        !readSections(m_pFloors, m_nFloors))
        return 0;

    int32_t nDescs = 0;
    nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        // A walk point is two doubles, 16 bytes.
        int32_t nWalk = ReadCount(ar, 16);
        std::vector<CGroundPoint> walk(static_cast<size_t>(nWalk));
        for (CGroundPoint& p : walk) {
            p.x = ar.F64();
            p.z = ar.F64();
        }
        m_pWalk = std::move(walk);
        m_nWalk = nWalk;
        for (CVector& v : m_aTvScreen) v = ar.Vector();
        m_vStart = ar.Vector();
        m_fStartDir = ar.F32();
        // Skips the fixed zero that Write puts here, so that the panorama flag is read from the
        // right place.
        ar.I32();
        m_bPanorama = ar.I32();
        m_nPanColor = ar.I32();
        m_strPanTexture = CheckedOutsideName(ar.ShortText(), "Room panorama name refused\n");
        m_nPanHeight = ar.I32();
        for (int32_t& n : m_anPanRegions) n = ar.I32();
        m_bFrustum = ar.I32();
        for (double& d : m_adFrustum) d = ar.F64();
        m_strControls = ar.ShortText();
        nDescs = ReadCount(ar, kDescMinBytes);
    });
    if (!nResult) return 0;

    std::map<int32_t, std::shared_ptr<CPRGroupDesc>> descs;
    for (int32_t i = 0; i < nDescs; ++i) {
        auto pDesc = std::make_shared<CPRGroupDesc>();
        // The descriptor is given this room, whose vertices, materials and sections are already
        // the new ones.
        if (!pDesc->Read(file, this)) return 0;
        // A group's own materials hold palette indices as the room's do when a description
        // made them; left unresolved they would draw as near-black colours.
        for (const auto& pMaterial : pDesc->m_pMaterials)
            if (pMaterial) pMaterial->ResolvePaletteColor();
        // The key is the low 16 bits of the atom, so 0x12345 is filed under 0x2345, and a later
        // descriptor with the same key replaces the earlier one. Reading pDesc in the index is
        // sound because std::move is only a cast; the pointer is emptied inside the assignment.
        descs[int32_t(pDesc->m_atomName & 0xFFFF)] = std::move(pDesc);
    }
    m_GroupDescs = std::move(descs);
    // Taken from the map and not from nDescs, because descriptors with equal keys have collapsed
    // into one.
    m_nGroupDescs = int32_t(m_GroupDescs.size());

    int32_t nTriggers = 0;
    if (!ArchiveCall(file, [&] {
            CArchiveReader ar(file);
            nTriggers = ReadCount(ar, kTriggerMinBytes);
        }))
        return 0;
    std::vector<std::unique_ptr<CTriggerArea>> triggers;
    for (int32_t i = 0; i < nTriggers; ++i) {
        auto pArea = std::make_unique<CTriggerArea>();
        if (!ArchiveCall(file, [&] {
                CArchiveReader ar(file);
                ReadTrigger(ar, *pArea);
            }))
            return 0;
        // The link follows the trigger's own fields, and the trigger joins the list only when both
        // have been read.
        if (!ReadLinkWithMarker(file, pArea->m_pLink)) return 0;
        triggers.push_back(std::move(pArea));
    }
    m_pTriggers = std::move(triggers);
    m_nTriggers = nTriggers;

    int32_t nRegions = 0;
    nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        int32_t nBarriers = ReadCount(ar, RoomBarrier::kRecordSize);
        std::vector<RoomBarrier> barriers(static_cast<size_t>(nBarriers));
        for (RoomBarrier& barrier : barriers) {
            // Set before Read, so these values last only where Read does not store its own.
            barrier.m_anRegion[0] = RoomBarrier::kAllRegions;
            barrier.m_nReserved = -1;
            barrier.Read(ar);
        }
        m_pBarriers = std::move(barriers);
        m_nBarriers = nBarriers;
        int32_t nCameras = ReadCount(ar, SceneView::kRecordSize);
        std::vector<SceneView> cameras;
        for (int32_t i = 0; i < nCameras; ++i) cameras.push_back(ReadCamera(ar));
        m_pCameras = std::move(cameras);
        m_nCameras = nCameras;
        nRegions = ReadCount(ar, kRegionMinBytes);
    });
    if (!nResult) return 0;
    std::vector<CRegion> regions(static_cast<size_t>(nRegions));
    for (CRegion& region : regions) {
        // Also a value set before Read. The region is read against m_pVertices, which is why the
        // vertices must be in the room by this point.
        region.m_fCenterX = FLT_MAX;
        if (!region.Read(file, m_pVertices)) return 0;
    }
    m_pRegions = std::move(regions);
    m_nRegions = nRegions;

    return ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        int32_t nSounds = ReadCount(ar, kSoundMinBytes);
        std::vector<std::unique_ptr<CSoundSource>> sounds;
        for (int32_t i = 0; i < nSounds; ++i) {
            auto pSound = std::make_unique<CSoundSource>();
            // The length is a full 32-bit number here, as LongText writes it, and TextLength
            // limits it to 31999 before any text is read.
            std::string strFile = ar.Text(TextLength(ar, ar.I32()), size_t(kTextLimit));
            // A refused name leaves the sound in the list with an empty file. Its position and
            // volume are still read, so the next sound starts at the right byte and m_nSounds
            // matches the list.
            pSound->m_pszFile = CheckedOutsideName(strFile, "Room sound file name refused\n");
            pSound->m_vPos = ar.Vector();
            pSound->m_fVolume = ar.F32();
            sounds.push_back(std::move(pSound));
        }
        m_pSounds = std::move(sounds);
        m_nSounds = nSounds;
    });
}

// Reads only as far as the two function atoms and changes no member of the room. The arguments are
// assigned only on success, so after a 0 they keep the caller's values.
int CRoom::ReadHeader(platform::File& file, uint32_t& atomInit, uint32_t& atomExit) {
    CRoomHead head;
    bool bSignature = false;
    int nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        bSignature = ReadHeadStart(ar, head);
        if (bSignature) ReadHeadRest(ar, head);
    });
    if (!nResult || !bSignature) return 0;
    atomInit = head.atomInit;
    atomExit = head.atomExit;
    return 1;
}
