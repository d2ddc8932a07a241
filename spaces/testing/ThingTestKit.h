#pragma once

// Pieces the thing tests share: files of a temporary space folder made into things, walls of a
// test room, and the peer header the fakes write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "spaces/Thing.h"

namespace thingtest {

inline size_t CountOf(const std::vector<std::string>& calls, const std::string& strPrefix) {
    size_t n = 0;
    for (const std::string& s : calls) n += s.rfind(strPrefix, 0) == 0;
    return n;
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t n) {
    return uint32_t(b[n]) | uint32_t(b[n + 1]) << 8 | uint32_t(b[n + 2]) << 16 |
           uint32_t(b[n + 3]) << 24;
}

// The kind in a whole frame's header: a frame as long as its header says, else -1.
inline int32_t KindOf(const std::vector<uint8_t>& b) {
    if (b.size() < 14 || (uint32_t(b[4]) | uint32_t(b[5]) << 8) != b.size()) return -1;
    return int32_t(uint32_t(b[8]) | uint32_t(b[9]) << 8);
}

// A file of the folder and a thing made from it (not built).
inline std::unique_ptr<CThing> FileThing(const std::filesystem::path& folder,
                                         const std::string& strName,
                                         const std::string& strContent) {
    std::ofstream(folder / strName, std::ios::binary) << strContent;
    CThingFindData find;
    EXPECT_TRUE(FindDataOfPath((folder / strName).string(), find));
    return std::make_unique<CThing>(3, find, 0);
}

// A wall along x of that number facing +z.
inline CWall* AddWall(CRoom& room, int32_t nIndex) {
    auto pWall = std::make_unique<CWall>();
    pWall->m_nIndex = nIndex;
    pWall->m_vNormal = {0, 0, 1};
    pWall->m_vDir = {1, 0, 0};
    pWall->m_bZBuf = 1;
    room.m_pWalls.push_back(std::move(pWall));
    room.m_nWalls = int32_t(room.m_pWalls.size());
    return room.m_pWalls.back().get();
}

// The peer header as the fakes write it: the kind, then zeros up to 14 bytes.
inline size_t WriteTestMGHeader(int32_t nKind, uint8_t* p, size_t n) {
    if (n < 14) return 0;
    std::memset(p, 0, 14);
    dib::Put32(p, uint32_t(nKind));
    return 14;
}

}  // namespace thingtest
