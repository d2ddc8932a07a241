#pragma once

// Entering and leaving: which space, room or visited house is on screen. The location state is
// the program's one record of it; the scene owns it and the rest of the program reads it. Used
// on the main thread only.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/crypto/Guid.h"

class CScene;
class CSpaceRecord;
class CVisSock;

// The automatic camera choice, the render guard and the master tick over one entry (a space's,
// a room's or the studio's); restored once, by Restore or at the end of the scope (an exception
// on the way).
class CSceneEntryGuards {
public:
    explicit CSceneEntryGuards(CScene& scene);
    ~CSceneEntryGuards() { Restore(); }
    CSceneEntryGuards(const CSceneEntryGuards&) = delete;
    CSceneEntryGuards& operator=(const CSceneEntryGuards&) = delete;
    void Restore();

private:
    CScene& m_scene;
    bool m_bAutoCamera;
    bool m_bRestored = false;
};

// Entry flags: enter even when the space is current already; do not leave the current space.
inline constexpr int32_t kEnterAgain = 0x8;
inline constexpr int32_t kEnterNoLeave = 0x10;

// Entry options; a null pointer is the defaults.
struct SceneEnterInfo {
    int32_t nFlags = 0;
    int32_t nReserved = 0;
    float x = FLT_MAX;  // FLT_MAX: no position, the owner goes to the room's entry
    float y = 0.0f;     // not used: the owner stands on the ground
    float z = 0.0f;
    float fDirection = FLT_MAX;  // FLT_MAX: 0
    int32_t nRoomCamera = -1;    // -1 or less: the room chooses
};

// The space every user has, entered when the last location is gone.
inline constexpr char kDefaultEntryGuidText[] = "{BE008BF1-4257-4e40-96A4-ED66F138A2FC}";
inline constexpr uint32_t kVisitFeedbackMessage = 1329;
// The visit protocol numbers: the current one and the one of older hosts.
inline constexpr int32_t kVisitProtocol = 4097;
inline constexpr int32_t kVisitOldProtocol = 4096;
inline constexpr size_t kSpaceNameMax = 64;
// Bits of a space's access flags.
inline constexpr uint32_t kSpaceVoice = 0x10;
inline constexpr uint32_t kSpaceVideo = 0x800;

struct CSceneLocation {
    platform::GUID current;
    std::string strCurrent;  // "{...}" of current
    uint32_t nCurrentPathAtom = 0;  // 0 for a room of no space and a visited house
    CSpaceRecord* pCurrentSpace = nullptr;
    platform::GUID previous;  // the space being left, until its leave hook ran
    platform::GUID entering;  // the space being entered, until its enter hook ran
    platform::GUID lastLocal;  // the last space of the own house current while not visiting
    std::string strSpaceName;  // a visited house's space
    bool bVisiting = false;    // set by the visit handshake
    bool bRemoteEntry = false;  // while a remote entry connects and shakes hands
    std::shared_ptr<CVisSock> pVisSock;
    uint32_t dwHostAddress = 0;  // the visited host's address
    std::string strHostText;  // what a refusing host sent with its answer
    bool bFurnitureLoaded = true;  // 0 while an entry brings in the space's furniture
};
CSceneLocation& SceneLocation();

// 1 from the end of a space's entry to the start of the next; the furniture reads it.
extern bool g_bSceneEntered;

// The space's hook: the FUNCTION named by the GUID's 26-character text, called with nArg when
// the source store holds it.
void CallSpaceHook(const platform::GUID& guid, int32_t nArg);
