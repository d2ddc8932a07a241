#pragma once

// The sub-part record of an actor part: its surface, wrap joints, paint and decorations, as the
// two record streams of an actor file hold it: "*OUTFIT2" with the part files' names and
// "*OUTFIT2X" with their entry identities. Both streams come from other users' actor files and
// from peers' actor descriptions, so the readers bound every count and length by the bytes left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/assembly/Assembly.h"
#include "base/content/Store.h"

namespace platform {
class File;
}
class CTriMesh;
class CStore;
class CActor;
struct ActorGD;

// The identity text of a stored entry: at most 63 characters and a NUL; all zero for none.
using SubPartIdentity = StoreInfoField;

// The identity of a text: its first 63 characters.
inline SubPartIdentity SubPartIdentityOf(std::string_view text) {
    SubPartIdentity identity{};
    std::memcpy(identity.data(), text.data(), std::min(text.size(), identity.size() - 1));
    return identity;
}

// Limits of a record read from a stream; a part never holds more.
inline constexpr size_t kSubPartMaxDecorations = kAsmDecorationLimit - 1;
inline constexpr size_t kSubPartMaxWrapJoints = kAsmMaxWrapJoints;
inline constexpr size_t kSubPartMaxName = 31999;

// The two stream layouts: names ("*OUTFIT2") or entry identities ("*OUTFIT2X").
enum class ESubPartStream { Names, Identities };

struct SubPartDecoration {
    // Top left corner on the part's base image.
    int32_t nX = 0, nY = 0;
    std::string strName;  // empty: none
    SubPartIdentity identity{};
    AsmColourBlock colours = kAsmUnsetBlock;
    bool operator==(const SubPartDecoration&) const = default;
};

// A new record is cleared: flags 0, no names or identities, paint width, height and colour -1,
// no wrap joints and no decorations.
class SubPartMesh {
public:
    uint32_t m_nFlags = 0;
    std::string m_strSurface;  // empty: none
    SubPartIdentity m_surfaceId{};
    uint32_t m_nWrapMode = 0;
    std::vector<uint32_t> m_wrapJoints;  // atoms; their number is the wrap count
    uint32_t m_nPaintFlags = 0;
    std::string m_strTexture;  // empty: none
    SubPartIdentity m_textureId{};
    int32_t m_nPaintWidth = -1;
    int32_t m_nPaintHeight = -1;
    uint32_t m_nPaintColour = 0xFFFFFFFFu;
    std::vector<SubPartDecoration> m_decorations;

    bool operator==(const SubPartMesh&) const = default;

    // The record of an assembly part: its names, wrap, paint and decorations; identities empty.
    static SubPartMesh FromAsmPart(const AsmPart& part);

    // One record in its layout, texts as a u32 length and the characters (0 for none), wrap
    // joints as their atoms' texts: 1, or 0 after the file's error was reported.
    int WriteWithNames(platform::File& file) const;
    int WriteWithIdentities(platform::File& file) const;

    // One record from the front of the bytes; nUsed receives the bytes it took. A wrap joint's
    // text of 1 to 31999 characters becomes its atom, any other length atom 0; an identity of 1
    // to 63 characters is kept, any other length leaves it empty. False for a count or a length
    // that the bytes cannot hold, more than 127 decorations or 32 wrap joints, or a name longer
    // than 31999 characters; the record is then left as it was.
    bool FromPackageEntry(std::span<const uint8_t> bytes, size_t& nUsed);
    bool ReadWithIdentities(std::span<const uint8_t> bytes, size_t& nUsed);

    // Dresses a part built as a scene chunk (PartMesh.cpp): with a paint texture or a
    // decoration, the composed texture (one reference) on every face; else the paint colour,
    // opaque under flag 0x4 even when flag 0x2 asks for transparency. 0 when the part graphics
    // have no faces. The first composes from the container with the part's atom, the second
    // from the resource cache by identity.
    int ApplyToChunk(const CTriMesh& mesh, ActorGD& gd, CStore* pContainer, uint32_t nPartAtom);
    int ApplyToChunkFromCache(const CTriMesh& mesh, ActorGD& gd);
    // Hands a built part to the renderer plug-in: named by its vertices' digest, textured as
    // ApplyToChunk would (the part graphics' own texture, no second reference, with
    // bKeepTexture) or in the paint colour, with the part flags' marks, the actor, nValue, the
    // extra flag, the morph count, the two vectors and the third triple. 1 and the graphics
    // re-targeted to the object; 0 with the graphics unchanged when the digest fails, nothing is
    // bound or the plug-in makes no object.
    int CreatePluginSubPart(CActor* pActor, int32_t nValue, bool bFromCache, bool bExtraFlag,
                            bool bKeepTexture, const CTriMesh& mesh, const float* pFirst,
                            const float* pSecond, const float* pThird, ActorGD& gd,
                            CStore* pContainer, uint32_t nPartAtom);
};

// A whole stream: a u32 record count, then the records one after another; in memory, or
// written to the file with one call.
std::string SubPartStreamBytes(std::span<const SubPartMesh> records, ESubPartStream layout);
int WriteSubPartStream(platform::File& file, std::span<const SubPartMesh> records,
                       ESubPartStream layout);
// Every record of a stream, or nothing when one of them fails: the caller drops the set.
std::optional<std::vector<SubPartMesh>> ReadSubPartStream(std::span<const uint8_t> bytes,
                                                          ESubPartStream layout);
