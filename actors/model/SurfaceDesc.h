#pragma once

// The block every CreateSubPart and SetSubPartData call of the renderer plug-in receives, with
// the words the actor model fills named. Its layout is the plug-in interface's
// (TessSurfaceDesc); this adds the clearing and the marks a part's flags give.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scene/plugin/RendererPlugin.h"

class CActor;
class CTriMesh;

// Who asks for a part's plug-in object and with what: the creator's value (the part index),
// its flag, the mesh and three vectors (null: not given).
struct SurfacePart {
    CActor* pActor = nullptr;
    int32_t nValue = -1;
    bool bCreatorFlag = false;
    const CTriMesh* pMesh = nullptr;
    const float* pPoint = nullptr;
    const float* pFirst = nullptr;
    const float* pSecond = nullptr;
};

struct SurfaceDesc : TessSurfaceDesc {
    SurfaceDesc() { Clear(); }

    // Words 0 to 11, 15, 16 and 525 to -1; words 17, 20, 23, 26, 38, 109 and 150 to FLT_MAX;
    // word 12, the name and the two objects to 0. Other words 0.
    void Clear();
    // The name cut to 63 characters and terminated.
    void SetName(std::string_view name);
    // The marks of part flags 0x200, 0x2, 0x800 (clear: casts a shadow), 0x1 (clear: two-sided)
    // and 0x200000 (with the program's value for it).
    void SetPartFlags(uint32_t dwFlags);
    // A part's whole block for CreateSubPart: the name, slot 0, the flags' marks, the creator's
    // words, colour, words 12 and 15 as 1, the mesh and the morph count.
    void FillPart(const char* pszName, const SurfacePart& who, int32_t nTexture, uint32_t dwFlags,
                  uint32_t crColor, int32_t nMorphs);

    // The 32-bit word n, counted as the plug-in counts them (the two objects take two words'
    // room each); 0 for a word beyond the block or inside an object.
    int32_t Word(size_t n) const;
    float WordFloat(size_t n) const;
};

// Where the translation starts in a matrix of the block (word 38 of the part's).
inline constexpr size_t kMatrixTranslation = 9;

// Part flags the block passes on.
inline constexpr uint32_t kSurfaceNoShadow = 0x800;
inline constexpr uint32_t kSurfaceFeature = 0x200000;

// The program's current value of the feature part flag 0x200000 asks for; 0 until set.
int32_t SurfaceFeatureValue();
void SetSurfaceFeatureValue(int32_t nValue);

// The layout the plug-in reads: word n >= 15 at byte 4 n + 4, word n >= 108 at 4 n + 8.
static_assert(offsetof(TessSurfaceDesc, crColor) == 4 * 13);
static_assert(offsetof(TessSurfaceDesc, hActor) == 4 * 14);
static_assert(offsetof(TessSurfaceDesc, nOne15) == 4 * 15 + 4);
static_assert(offsetof(TessSurfaceDesc, afPoint) == 4 * 17 + 4);
static_assert(offsetof(TessSurfaceDesc, afScale) == 4 * 26 + 4);
static_assert(offsetof(TessSurfaceDesc, afMatrix) == 4 * 29 + 4);
static_assert(offsetof(TessSurfaceDesc, szName) == 4 * 41 + 4);
static_assert(offsetof(TessSurfaceDesc, hMesh) == 4 * 107 + 4);
static_assert(offsetof(TessSurfaceDesc, nMorphs) == 4 * 108 + 8);
static_assert(offsetof(TessSurfaceDesc, afWeights) == 4 * 109 + 8);
static_assert(offsetof(TessSurfaceDesc, afBones) == 4 * 150 + 8);
static_assert(offsetof(TessSurfaceDesc, nFeatureValue) == 4 * 525 + 8);
static_assert(sizeof(SurfaceDesc) == sizeof(TessSurfaceDesc));
