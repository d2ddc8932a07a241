#pragma once

// The reference renderer of the scene's benchmarks: Mesa's software rasteriser (OSMesa on
// llvmpipe, held to the calling thread) drawing the same triangles as the rasteriser under
// test, at the same size, with the same culling, depth test and screen-door pattern.
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/RefRoom.h"

class CMesaReference {
public:
    CMesaReference();
    ~CMesaReference();
    CMesaReference(const CMesaReference&) = delete;
    CMesaReference& operator=(const CMesaReference&) = delete;

    // An off-screen context of the room's size: 5-6-5 colour with 16-bit depth, or 8-bit RGBA
    // when Mesa refuses 5-6-5. False when no context could be made.
    bool Open(const benchroom::CRoom& room);
    // "rgb565" or "rgba8".
    const char* Format() const;
    // Takes the faces (a copy, drawn in their order: back faces without the depth test, the
    // others with it and, at opacities below 100, through the opacity mask).
    void Load(const std::vector<benchroom::CFace>& faces);
    // Sets every pixel to black.
    void ClearColour();
    // Clears the depth buffer, draws the loaded faces in flat colours and waits for the result.
    void DrawFlatFrame();
    // Textured drawing: the textures as rows of 5-6-5 texels without padding, read with
    // nearest filtering and no mipmaps, texel 0 transparent on keyed faces. Then the faces with
    // their texture coordinates, and a frame drawn like the flat one.
    struct CTexture {
        int nWidth = 0, nHeight = 0;
        std::vector<uint16_t> texels;
    };
    void LoadTextures(const std::vector<CTexture>& textures);
    void LoadTextured(const std::vector<benchroom::CFace>& faces);
    void DrawTexturedFrame();
    // The colour of a pixel as 0x00RRGGBB (memory row y from the bottom), for checks.
    uint32_t Pixel(int x, int y) const;

private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};

// False when the benchmark was configured without OSMesa.
bool MesaReferenceBuilt();
