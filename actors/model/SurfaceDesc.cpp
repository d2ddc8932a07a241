/*
 * Fills the fixed-layout block the renderer plug-in receives for a part, and reads it back.
 * Construction clears it to the unset values, FillPart writes a part's data over them, and Word
 * and WordFloat read a word by its number. Filling does not clear, so a reused block needs Clear
 * first.
 */
#include "actors/model/SurfaceDesc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "actors/model/ActorGD.h"

namespace {

int32_t g_nFeatureValue = 0;

// Byte offset of word n: the actor (word 14) and the mesh (word 107) are 64 bits wide.
size_t ByteOf(size_t n) { return 4 * n + (n >= 15 ? 4 : 0) + (n >= 108 ? 4 : 0); }

}  // namespace

int32_t SurfaceFeatureValue() { return g_nFeatureValue; }
void SetSurfaceFeatureValue(int32_t nValue) { g_nFeatureValue = nValue; }

void SurfaceDesc::Clear() {
    TessSurfaceDesc& block = *this;
    std::memset(&block, 0, sizeof block);
    for (int32_t* p : {&nTexture, &nDraw, &bPlainColour, &nWord3, &bTransparent, &bCastsShadow,
                       &anWords6[0], &anWords6[1], &bTwoSided, &nWord9, &bFeature, &bCreatorFlag,
                       &nOne15, &nValue, &nFeatureValue})
        *p = -1;
    // Only the first float of each vector carries the unset mark; the rest keep the 0 of the
    // memset.
    afPoint[0] = afFirst[0] = afSecond[0] = afScale[0] = FLT_MAX;
    afMatrix[kMatrixTranslation] = FLT_MAX;
    afWeights[0] = FLT_MAX;
    afBones[0][0] = FLT_MAX;
}

void SurfaceDesc::SetName(std::string_view name) {
    std::memset(szName, 0, sizeof szName);
    std::memcpy(szName, name.data(), std::min(name.size(), sizeof szName - 1));
}

// Marks are only ever raised to 1: one that the flags do not ask for keeps its -1 from Clear, and
// an earlier 1 is not taken back. Flags of 0 still mark the shadow and two-sided words, whose
// tests are inverted.
void SurfaceDesc::SetPartFlags(uint32_t dwFlags) {
    if (dwFlags & kGDPlainColour) bPlainColour = 1;
    if (dwFlags & kGDTransparent) bTransparent = 1;
    if (!(dwFlags & kSurfaceNoShadow)) bCastsShadow = 1;
    if (!(dwFlags & kGDCulling)) bTwoSided = 1;
    if (dwFlags & kSurfaceFeature) {
        bFeature = 1;
        nFeatureValue = g_nFeatureValue;
    }
}

void SurfaceDesc::FillPart(const char* pszName, const SurfacePart& who, int32_t nTex,
                           uint32_t dwFlags, uint32_t crPart, int32_t nMorphCount) {
    SetName(pszName ? pszName : "");
    nTexture = nTex;
    SetPartFlags(dwFlags);
    if (who.bCreatorFlag) bCreatorFlag = 1;
    nOne = 1;
    crColor = crPart;
    hActor = reinterpret_cast<uintptr_t>(who.pActor);
    nOne15 = 1;
    nValue = who.nValue;
    // A null vector leaves its words alone, so they still read as unset after Clear.
    for (auto [pFrom, pTo] : {std::pair{who.pPoint, afPoint}, std::pair{who.pFirst, afFirst},
                              std::pair{who.pSecond, afSecond}})
        if (pFrom) std::copy_n(pFrom, 3, pTo);
    hMesh = reinterpret_cast<uintptr_t>(who.pMesh);
    nMorphs = nMorphCount;
}

int32_t SurfaceDesc::Word(size_t n) const {
    if (n == 14 || n == 107 || ByteOf(n) + 4 > sizeof(TessSurfaceDesc)) return 0;
    int32_t nWord;
    std::memcpy(
        &nWord,
        reinterpret_cast<const uint8_t*>(static_cast<const TessSurfaceDesc*>(this)) + ByteOf(n),
        sizeof nWord);
    return nWord;
}

// Reinterprets the bits instead of converting the number: after Clear, word 17 is FLT_MAX here but
// 2139095039 through Word.
float SurfaceDesc::WordFloat(size_t n) const {
    int32_t nWord = Word(n);
    float f;
    std::memcpy(&f, &nWord, sizeof f);
    return f;
}
