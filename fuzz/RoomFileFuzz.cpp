// Whole room files, as a visited host hands them over, descriptors included. An accepted room
// keeps each count equal to its list; written again it must read back and write the same bytes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"

namespace {

// Returns the bytes that Write produces for the room, or aborts if Write fails. The path is
// written anew on each call, so a caller that needs an earlier result must keep the returned
// string.
std::string Rewritten(const CRoom& room, const std::string& strPath) {
    {
        // This scope ends the writer's life before the stream below opens the same path.
        platform::File file(strPath, platform::File::modeCreate | platform::File::modeWrite);
        if (!room.Write(file)) abort();
    }
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CheckCounts(const CRoom& room) {
    // The casts also catch negative counts: -1 turns into the largest size_t, which no list size
    // equals.
    if (size_t(room.VertexCount()) != room.m_pVertices.size() ||
        size_t(room.m_nWalls) != room.m_pWalls.size() ||
        size_t(room.m_nCeilings) != room.m_pCeilings.size() ||
        size_t(room.m_nFloors) != room.m_pFloors.size() ||
        size_t(room.m_nWalk) != room.m_pWalk.size() ||
        size_t(room.m_nGroupDescs) != room.m_GroupDescs.size() ||
        size_t(room.m_nTriggers) != room.m_pTriggers.size() ||
        size_t(room.m_nBarriers) != room.m_pBarriers.size() ||
        size_t(room.m_nCameras) != room.m_pCameras.size() ||
        size_t(room.m_nRegions) != room.m_pRegions.size() ||
        size_t(room.m_nSounds) != room.m_pSounds.size())
        abort();
    for (const auto& [nKey, pDesc] : room.m_GroupDescs)
        if (size_t(pDesc->PolygonCount()) != pDesc->m_pPolygons.size() ||
            size_t(pDesc->m_nGenSize) != pDesc->m_pGenDesc.size())
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static bool bSymbols = SymbolsInit();
    static platformtest::CMemoryFile inFile("room_in");
    static platformtest::CMemoryFile outFile("room_out");
    if (!bSymbols) abort();
    inFile.Fill(pData, nSize);
    CRoom room;
    {
        platform::File file(inFile.Path(), platform::File::modeRead);
        // A refused input is a normal outcome and ends the run; the checks below apply to accepted
        // rooms only.
        if (!room.Read(file)) return 0;
    }
    CheckCounts(room);
    std::string first = Rewritten(room, outFile.Path());
    CRoom back;
    {
        platform::File file(outFile.Path(), platform::File::modeRead);
        // Here a refusal aborts, because these bytes came from Write on a room that Read had
        // accepted.
        if (!back.Read(file)) abort();
    }
    // Compares the two written forms, not the input, so a first read may normalize what it was
    // given. This call overwrites the file that back was read from.
    if (Rewritten(back, outFile.Path()) != first) abort();
    return 0;
}
