#pragma once

// What the geometry and the rooms need of the peer link: whether the user is visiting another
// house, and the request of a file from the host. The peer subsystem installs the set at
// start-up; until then the user is at home and nothing can be requested.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The reception kind of a surface paint's texture.
inline constexpr int32_t kReceiveSurfacePaint = 16;

struct CPeerHooks {
    // g_bVisiting.
    std::function<bool()> m_fnVisiting;
    // RequestPeerFile: the item type, the file name, the reception kind and the record resumed
    // when the file has arrived (the paint that waits for it); false when nothing was sent.
    std::function<bool(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                       void* pResume)>
        m_fnRequestPeerFile;
    // CreateMGBuf: the shared send buffer (kPeerSendBuffer bytes) with the header of a message
    // of that kind written; null while there is no peer link.
    std::function<uint8_t*(int32_t nKind)> m_fnCreateMGBuf;
};

// The size of the peer link's shared send buffer.
inline constexpr size_t kPeerSendBuffer = 4000;

CPeerHooks SetPeerHooks(CPeerHooks hooks);

bool Visiting();
bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                     void* pResume);
uint8_t* CreateMGBuf(int32_t nKind);
