/*
 * Turns a peer's paint text into a material, checks its texture name and hands the material and
 * its paint record to one section of the current room. Constructor and destructor keep a set of
 * live paints, so code holding an old pointer can ask whether the paint still exists. Apply can be
 * called repeatedly: it returns at once when already applied and starts again from the text
 * otherwise.
 */
#include "rooms/SurfacePaint.h"

#include <memory>
#include <mutex>
#include <set>

#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "geometry/Material.h"
#include "rooms/ContentName.h"
#include "rooms/Room.h"
#include "base/ports/SpacesPort.h"

namespace {

std::mutex g_liveMutex;
// Guarded by g_liveMutex. It holds addresses without owning them, so a pointer is looked up
// without being dereferenced.
std::set<const CSurfacePaint*> g_livePaints;

// Where a reflecting material is recorded: the given space, else the visited one while
// visiting, else the current one.
CSpaceRecord* ReflectionSpace(CSpaceRecord* pSpace) {
    if (pSpace) return pSpace;
    if (PeerPort()->Visiting()) return SpacesPort()->VisitedSpace();
    CSpaceRecord* pCurrent = SpacesPort()->CurrentSpace();
    return SpacesPort()->IsValidSpace(pCurrent) ? pCurrent : nullptr;
}

}  // namespace

CSurfacePaint::CSurfacePaint(std::string strText) : m_pszText(std::move(strText)) {
    std::lock_guard lock(g_liveMutex);
    g_livePaints.insert(this);
}

CSurfacePaint::~CSurfacePaint() {
    std::lock_guard lock(g_liveMutex);
    g_livePaints.erase(this);
}

int CSurfacePaint::Apply(CSpaceRecord* pSpace) {
    if (m_bApplied) return 1;
    auto pMaterial = std::make_unique<CMaterial>();
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    std::string_view text(m_pszText);
    if (!pMaterial->FromText(text.substr(0, kSurfacePaintTextLimit), pPaint, nSection))
        return m_bApplied;
    // The record's texture reference goes with it, whatever happens below.
    struct CPaintRelease {
        // A reference, so it sees what pPaint holds at scope exit; declared after pPaint, it is
        // destroyed first, while the record still exists.
        std::unique_ptr<CPaintRecord>& p;
        ~CPaintRelease() {
            if (p) ReleasePaintTexture(*p);
        }
    } release{pPaint};

    if (!pMaterial->m_strTexture.empty()) {
        // The name came from a peer: it becomes a store look-up and a file request.
        std::optional<std::string> safe = OutsideContentName(pMaterial->m_strTexture);
        if (!safe) {
            DebugLogF("NF Surface paint of section %d dropped: texture name refused\n",
                      int(nSection));
            return m_bApplied;
        }
        pMaterial->m_strTexture = *safe;
        int32_t nType = 0;
        if (PeerPort()->Visiting() && !SpacesPort()->GetTextureType(*safe, nType)) {
            // Leaves before the room is touched, so a later Apply parses the text afresh.
            PeerPort()->RequestPeerFile(kReceiveSurfacePaint, *safe, kReceiveSurfacePaint, this);
            return 0;
        }
    }

    CRoom* pRoom = g_pCurrentRoom;
    if (!IsValidRoom(pRoom)) return m_bApplied;
    int32_t nMaterial = pRoom->AddMaterial(std::move(pMaterial), 1, 0);
    CRoomSurface* pSection = pRoom->FindSurfaceById(nSection);
    if (pSection && pSection->SetMaterial(nMaterial, pPaint.get())) {
        m_bApplied = 1;
        // pMaterial was moved from above, so the flags are read through the room's index.
        m_nFlags = pRoom->m_Materials[size_t(nMaterial)]->m_nFlags;
        if (m_nFlags & kMaterialReflectionMask)
            if (CSpaceRecord* pMarked = ReflectionSpace(pSpace)) SpacesPort()->MarkReflections(pMarked);
    }
    return m_bApplied;
}

bool IsValidSurfacePaint(const CSurfacePaint* pPaint) {
    if (!pPaint) return false;
    std::lock_guard lock(g_liveMutex);
    return g_livePaints.count(pPaint) != 0;
}
