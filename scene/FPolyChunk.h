#pragma once

// A polygon chunk: the faces of one movable object (an actor's part, a furniture group, a
// thing) in one zeroed block laid out as the renderer plug-in takes it: an 8-byte head (client,
// face count, chunk flags) and the faces as scene polygon records. Beside the block the chunk
// keeps the unshaded colour of every colour face, because drawing shades colour faces in place.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "scene/ScenePolygon.h"

// Chunk flags.
inline constexpr uint16_t kChunkCull = 0x0001;      // back faces are culled when drawn
inline constexpr uint16_t kChunkOutlined = 0x0002;  // the frame's chunk pass outlines every face

inline constexpr size_t kChunkHeadBytes = 8;
inline constexpr int32_t kChunkMaxFaces = 0xFFFF;
// No unshaded colour is recorded for the face (textured, or never set).
inline constexpr int32_t kNoUnshadedColour = -1;

class FPolyChunk {
public:
    // nFaces 0..kChunkMaxFaces; every face zeroed, the chunk flags 1, the client -1.
    explicit FPolyChunk(int32_t nFaces)
        : m_nFaces(nFaces),
          m_pBlock(new uint8_t[kChunkHeadBytes + sizeof(ScenePolygon) * size_t(nFaces)]()),
          m_anUnshaded(size_t(nFaces), kNoUnshadedColour) {
        SetClient(-1);
        SetFlags(kChunkCull);
        uint16_t nCount = uint16_t(nFaces);
        std::memcpy(m_pBlock.get() + 4, &nCount, 2);
    }

    int32_t Client() const { return Read<int32_t>(0); }
    void SetClient(int32_t n) { Write<int32_t>(0, n); }
    int32_t FaceCount() const { return m_nFaces; }
    uint16_t Flags() const { return Read<uint16_t>(6); }
    void SetFlags(uint16_t n) { Write<uint16_t>(6, n); }

    // The records are packed (alignment 1), so they may be used where the block puts them.
    ScenePolygon* Faces() {
        return reinterpret_cast<ScenePolygon*>(m_pBlock.get() + kChunkHeadBytes);
    }
    const ScenePolygon* Faces() const {
        return reinterpret_cast<const ScenePolygon*>(m_pBlock.get() + kChunkHeadBytes);
    }
    ScenePolygon& Face(int32_t n) { return Faces()[n]; }
    const ScenePolygon& Face(int32_t n) const { return Faces()[n]; }

    // The block as the plug-in takes it, and its size.
    const uint8_t* Block() const { return m_pBlock.get(); }
    size_t BlockBytes() const { return kChunkHeadBytes + sizeof(ScenePolygon) * size_t(m_nFaces); }

    // The colour a colour face had before drawing shaded it; kNoUnshadedColour for others.
    int32_t Unshaded(int32_t n) const { return m_anUnshaded[size_t(n)]; }
    void SetUnshaded(int32_t n, int32_t nColour) { m_anUnshaded[size_t(n)] = nColour; }
    // Records the face's colour as its unshaded one when it is a colour face, else forgets it.
    void NoteFaceColour(int32_t n) {
        const ScenePolygon& face = Face(n);
        m_anUnshaded[size_t(n)] =
            (face.nFlags & kScenePolyTextured) ? kNoUnshadedColour : face.nTexOrColor;
    }

private:
    template <class T>
    T Read(size_t nOffset) const {
        T v;
        std::memcpy(&v, m_pBlock.get() + nOffset, sizeof v);
        return v;
    }
    template <class T>
    void Write(size_t nOffset, T v) {
        std::memcpy(m_pBlock.get() + nOffset, &v, sizeof v);
    }

    int32_t m_nFaces;
    std::unique_ptr<uint8_t[]> m_pBlock;
    std::vector<int32_t> m_anUnshaded;
};

// Scales each colour byte of a colour face by its brightness / 31, once: the brightness then
// becomes 31. Textured faces are left alone.
void ShadeFaceColour(ScenePolygon& face);
