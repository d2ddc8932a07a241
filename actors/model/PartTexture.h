#pragma once

// Composed part textures: an actor part's base image (its paint texture, or a plain colour) with
// its decorations stamped on it, added to the texture manager under a "*Comp" name. While the
// actor studio dresses its preview every composition is recorded, so that new colours redraw the
// composed textures in place without loading anything again. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/ComponentBitmaps.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/assembly/Assembly.h"
#include "base/image/Dib.h"

class CStore;

// The transparent colour of a see-through part's plug-in texture (palette-relative black).
inline constexpr uint32_t kPartTextureKey = 0x02000000;
// The side of the plain base that a paint width of -1 asks for.
inline constexpr int32_t kPlainBaseSide = 256;

// The part's texture, looked up by name in the source assembly's package, then the container,
// then the studio's component files and the agency. A paint texture without decorations is that
// texture itself (a texture showing the name when it cannot be loaded); otherwise the base
// (paint texture or plain colour) with every decoration found stamped on it, as a new "*Comp%x"
// texture (the millisecond tick in hexadecimal). Decorations from nRecolour on are the
// recolourable ones; with a colour block and nRecolour above 0 decoration 0 takes the block,
// every other decoration its own colours. The texture index, or -1 when no base image could be
// made (the caller then dresses the part untextured in its paint colour). A missing decoration
// is traced "MISS %s" and left out. Writes the size 256 × 256 into the record for a width of -1.
int32_t ComposePartTexture(SubPartMesh& rec, CStore* pContainer, const CAssembly* pSource,
                           uint32_t nPart, uint32_t nRecolour, const AsmColourBlock* pColours);
// The same for a record that names its files by identity, all from the remote resource cache;
// nothing is recorded.
int32_t ComposePartTextureFromCache(SubPartMesh& rec);

// One recorded composition: the part, the base before any decoration with the values it came
// from, and per decoration its position, name, the colours it was stamped with and its picture
// and mask (a null picture for a decoration that was not found).
struct CompositionRecord {
    uint32_t m_nPart = 0;
    std::string m_strBase;
    DIBHandle m_hBase;
    int32_t m_nPaintWidth = -1;
    int32_t m_nPaintHeight = -1;
    uint32_t m_nPaintColour = 0xFFFFFFFF;
    uint32_t m_nRecolour = 0;
    std::vector<std::pair<int32_t, int32_t>> m_positions;
    std::vector<std::string> m_names;
    std::vector<AsmColourBlock> m_colours;
    std::vector<CComponentImage> m_images;
    int32_t m_nTexture = -1;
};

// The recorded compositions by texture index; owns its records.
using CompositionMap = std::map<int32_t, std::unique_ptr<CompositionRecord>>;
const CompositionMap& Compositions();
bool CompositionRecording();

// Both free every record with its images; Begin turns recording on, End turns it off.
void BeginCompositionRecording();
void EndCompositionRecording();
// Redraws every recorded texture from its kept base and pictures, the recolourable decorations
// in the new colours, and stores the colours for the record's part in the given lists. A
// decoration that cannot be stamped is traced "C RcoCo" and the others still are.
void RecolourCompositions(const AsmColourBlock& colours, AsmPartList* pList, AsmPartList* pList2);
