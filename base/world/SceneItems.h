#pragma once

// The tool library's (Misctool) functions on picked scene items, actor snapshots and the actor
// mesh's save buffers, and the module's init and exit. The scene, the actors and the rooms answer
// through their ports.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/math/Vector.h"

class CActor;

// Scene item kinds as picking reports them.
inline constexpr int kSceneItemActor = 1;
inline constexpr int kSceneItemGroup = 2;
inline constexpr int kSceneItemWf = 3;

// Group types: 1 to 8 are furniture, from 100 on things; the rest plain polygon groups.
inline constexpr int32_t kGroupTypeFurnitureFirst = 1;
inline constexpr int32_t kGroupTypeFurnitureLast = 8;
inline constexpr int32_t kGroupTypeThingFirst = 100;

// The actor mesh's arrays as the actor model hands them over: ten per-vertex arrays of the
// strides below and two byte arrays with their own lengths. A null array is skipped.
inline constexpr std::array<size_t, 10> kMeshVertexStrides = {16, 4, 4, 4, 96, 48, 36, 32, 32, 12};
inline constexpr size_t kMeshByteStride = 5;
struct CMeshArrayView {
    int32_t nVertices = 0;
    std::array<uint8_t*, 10> vertexArrays{};
    std::array<uint8_t*, 2> byteArrays{};
    std::array<size_t, 2> byteLengths{};
};

// What the render of a snapshot gets besides the picture.
struct CSnapshotRender {
    CActor* pActor = nullptr;
    int32_t nPart = -1;
    uint8_t* pHeader = nullptr;
    uint8_t* pBits = nullptr;
    double dValue1 = 0, dValue2 = 0, dValue3 = 0;
    uint32_t nFlags = 0;
    CVector* pOut1 = nullptr;
    CVector* pOut2 = nullptr;
    CVector* pOut3 = nullptr;
};

// The script class of a picked item: ACTOR, THING, FURNITURE or POLYGROUP; 0 for other kinds.
enum class ESceneItemClass { None, Actor, Thing, Furniture, Polygroup };
ESceneItemClass SceneItemClass(int nKind, void* pObject);

// Kind 1: the actor part's position (an index below 0 or INT32_MAX gives the zero vector and
// 0); kind 2: the group's; kind 3: the item's. Other kinds: the zero vector and 0. Else 1.
int SceneItemPosition(CVector& position, int nKind, void* pObject, int32_t nPart);

// Renders the actor into a 16-bit picture width wide and round(1.6 × width) high (width high
// with flag bit 2) and saves it as a BMP file when the render succeeded. The render's result;
// 0 without a scene.
int SaveActorSnapshot(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth,
                      int nIgnored, double dValue1, double dValue2, double dValue3);
// The same, but the render gets output vectors only while the renderer plug-in is bound.
int SaveActorSnapshot2(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth,
                       int nIgnored, double dValue1, double dValue2, double dValue3);

// Copies the mesh's arrays into the program-wide save buffers, grown to its vertex count; 1.
int SaveMeshArrays(void* pMesh);
// Copies the saved arrays back; never more than was saved, whatever the mesh claims. 1.
int RestoreMeshArrays(void* pMesh);

int MisctoolInit();
// Frees the mesh save buffers and the shared load and pack buffers; 1.
int MisctoolExit();
