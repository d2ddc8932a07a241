#pragma once

// The reference room of the scene's benchmarks, generated the same way on every run: an
// 800 × 600 view from an eye 170 units above the floor inside a room of 1,200 back faces
// (floor, ceiling and four walls, together covering every pixel) and 60 pieces of furniture of
// 40 fore or chunk faces each (2,400; 10 % keyed, 5 % at opacity 50). Renderers under test draw
// these faces with the camera and frustum given here; references draw the same triangles.
#include <array>
#include <cstdint>
#include <vector>

namespace benchroom {

enum class EPass : uint8_t { Back, Fore, Chunk };

struct CFace {
    int nCount = 4;                                // 3 or 4 corners
    std::array<std::array<float, 3>, 4> corners{};  // world units, counter-clockwise from the front
    std::array<std::array<float, 2>, 4> uvs{};      // 0..1 across the texture
    uint32_t crColor = 0;                           // 0x00BBGGRR
    EPass ePass = EPass::Back;                      // back: no depth test, no pattern
    bool bKeyed = false;
    int nOpacity = 100;                             // 100 opaque, else the mask of that opacity
    int nTexture = 0;                               // 0: the 256 × 256 texture, 1: the 64 × 64 one
    bool bPerspective = false;                      // the floor
};

struct CRoom {
    int nWidth = 800;
    int nHeight = 600;
    // Nine rotation values (view[i][j] = camera[3 j + i]) and the translation row.
    std::array<float, 12> camera{};
    // left, right, bottom, top, near, far: the rasteriser's default frustum, under which x / w
    // and y / w are pixels from the centre of the view.
    std::array<double, 6> frustum{-0.02, 0.02, -0.02, 0.02, 10, 25000};
    std::vector<CFace> faces;  // back faces first, then the furniture piece by piece
};

inline constexpr int kBackFaces = 1200;
inline constexpr int kPieces = 60;
inline constexpr int kFacesPerPiece = 40;

const CRoom& ReferenceRoom();

// The view matrix in the row-vector convention (translation in the last row), row-major.
std::array<float, 16> ViewMatrix(const CRoom& room);

// A field of small faces (at most 10 pixels each) spread over the view at the depth where
// one unit is one pixel, for the set-up cost of a face: nCount triangles, all front-facing.
std::vector<CFace> SmallFaces(const CRoom& room, int nCount);

}  // namespace benchroom
