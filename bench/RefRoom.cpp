#include "bench/RefRoom.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace benchroom {

namespace {

using CPoint = std::array<float, 3>;

constexpr float kEyeHeight = 170;
constexpr float kYaw = 0.35f;  // radians, so that no wall lies square to the view
// The room: x -700..700, y 0..320, z -1000..400; the eye at (0, 170, 0) looking along -z.
constexpr float kX0 = -700, kX1 = 700, kY0 = 0, kY1 = 320, kZ0 = -1000, kZ1 = 400;

// A portable generator: mt19937's sequence is fixed by the standard, its distributions are not.
class CDice {
public:
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(m_rng() >> 8) / 16777216.0f; }
    // No channel below 16, so that no face is taken for an uncovered pixel.
    uint32_t Colour() { return (m_rng() & 0x00FFFFFF) | 0x00101010; }

private:
    std::mt19937 m_rng{170};
};

CPoint Lerp3(const CPoint& o, const CPoint& du, const CPoint& dv, float u, float v) {
    return {o[0] + du[0] * u + dv[0] * v, o[1] + du[1] * u + dv[1] * v, o[2] + du[2] * u + dv[2] * v};
}

// A rectangle from o along du and dv split into nu × nv quads; du × dv is its front normal.
// With bSnap the corners go to whole units, so that rectangles that share an edge share its
// corners exactly and leave no crack between them.
void Grid(std::vector<CFace>& out, CDice& dice, const CPoint& o, const CPoint& du,
          const CPoint& dv, int nu, int nv, CFace proto, bool bSnap = false) {
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            CFace f = proto;
            float u0 = float(i) / nu, u1 = float(i + 1) / nu, v0 = float(j) / nv, v1 = float(j + 1) / nv;
            f.corners = {Lerp3(o, du, dv, u0, v0), Lerp3(o, du, dv, u1, v0), Lerp3(o, du, dv, u1, v1),
                         Lerp3(o, du, dv, u0, v1)};
            if (bSnap)
                for (CPoint& c : f.corners)
                    for (float& v : c) v = std::round(v);
            f.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
            f.crColor = dice.Colour();
            out.push_back(f);
        }
}

// A box standing on the floor: each side 3 × 3 quads, the top and bottom two triangles each.
void Piece(std::vector<CFace>& out, CDice& dice, float x, float z, float w, float d, float h,
           CFace proto) {
    const float x0 = x, x1 = x + w, z0 = z, z1 = z + d, y0 = kY0, y1 = kY0 + h;
    Grid(out, dice, {x0, y0, z1}, {w, 0, 0}, {0, h, 0}, 3, 3, proto);   // facing +z
    Grid(out, dice, {x1, y0, z0}, {-w, 0, 0}, {0, h, 0}, 3, 3, proto);  // facing -z
    Grid(out, dice, {x1, y0, z1}, {0, 0, -d}, {0, h, 0}, 3, 3, proto);  // facing +x
    Grid(out, dice, {x0, y0, z0}, {0, 0, d}, {0, h, 0}, 3, 3, proto);   // facing -x
    auto Tri = [&](CPoint a, CPoint b, CPoint c) {
        CFace f = proto;
        f.nCount = 3;
        f.corners = {a, b, c, c};
        f.uvs = {{{0, 0}, {1, 0}, {1, 1}, {1, 1}}};
        f.crColor = dice.Colour();
        out.push_back(f);
    };
    Tri({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});  // top, facing +y
    Tri({x0, y1, z1}, {x1, y1, z0}, {x0, y1, z0});
    Tri({x0, y0, z1}, {x1, y0, z0}, {x1, y0, z1});  // bottom, facing -y
    Tri({x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0});
}

CRoom Build() {
    CRoom room;
    CDice dice;
    // Row-vector view: p_view = (p - eye) × R with R the turn about y by kYaw.
    const float c = std::cos(kYaw), s = std::sin(kYaw);
    const float r[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    const CPoint eye = {0, kEyeHeight, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) room.camera[3 * j + i] = r[i][j];
    for (int j = 0; j < 3; ++j)
        room.camera[9 + j] = -(eye[0] * r[0][j] + eye[1] * r[1][j] + eye[2] * r[2][j]);

    // The inside of the room faces the eye: 400 + 400 + 4 × 100 back faces, with the same
    // divisions along every shared edge, so that no corner lies inside another face's edge.
    const float w = kX1 - kX0, h = kY1 - kY0, d = kZ1 - kZ0;
    CFace back;
    CFace floor = back;
    floor.bPerspective = true;
    Grid(room.faces, dice, {kX0, kY0, kZ1}, {w, 0, 0}, {0, 0, -d}, 20, 20, floor, true);
    Grid(room.faces, dice, {kX0, kY1, kZ0}, {w, 0, 0}, {0, 0, d}, 20, 20, back, true);   // ceiling
    Grid(room.faces, dice, {kX0, kY0, kZ0}, {w, 0, 0}, {0, h, 0}, 20, 5, back, true);    // far wall
    Grid(room.faces, dice, {kX1, kY0, kZ1}, {-w, 0, 0}, {0, h, 0}, 20, 5, back, true);   // behind
    Grid(room.faces, dice, {kX0, kY0, kZ1}, {0, 0, -d}, {0, h, 0}, 20, 5, back, true);   // left
    Grid(room.faces, dice, {kX1, kY0, kZ0}, {0, 0, d}, {0, h, 0}, 20, 5, back, true);    // right

    // Furniture ahead of the eye, within the view: every tenth piece keyed, every twentieth
    // (another one) at opacity 50; the first half fore faces, the rest chunk faces.
    for (int n = 0; n < kPieces; ++n) {
        CFace proto;
        proto.ePass = n < kPieces / 2 ? EPass::Fore : EPass::Chunk;
        proto.bKeyed = n % 10 == 3;
        proto.nOpacity = n % 20 == 7 ? 50 : 100;
        proto.nTexture = 1;
        float dist = dice.Uniform(250, 750);
        float along = dice.Uniform(-0.7f, 0.7f) * dist;
        // Whole units, so that the sides' shared edges meet exactly.
        float pw = std::round(dice.Uniform(30, 140)), pd = std::round(dice.Uniform(30, 140));
        float ph = std::round(dice.Uniform(40, 180));
        // Centred ahead along the turned view direction (0, 0, -1) × R⁻¹, inside the walls.
        float px = along * c - dist * s - pw / 2, pz = -along * s - dist * c - pd / 2;
        px = std::round(std::clamp(px, kX0 + 10, kX1 - 10 - pw));
        pz = std::round(std::clamp(pz, kZ0 + 10, kZ1 - 10 - pd));
        Piece(room.faces, dice, px, pz, pw, pd, ph, proto);
    }
    return room;
}

}  // namespace

const CRoom& ReferenceRoom() {
    static const CRoom room = Build();
    return room;
}

std::array<float, 16> ViewMatrix(const CRoom& room) {
    std::array<float, 16> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] = room.camera[3 * j + i];
    for (int j = 0; j < 3; ++j) m[12 + j] = room.camera[9 + j];
    m[15] = 1;
    return m;
}

std::vector<CFace> SmallFaces(const CRoom& room, int nCount) {
    // 500 units ahead one unit is one pixel; right triangles with legs of 2..4 pixels cover
    // at most 8 pixels. Placed in view space, then taken back to the world.
    CDice dice;
    const auto& cam = room.camera;
    std::vector<CFace> out;
    for (int n = 0; n < nCount; ++n) {
        float vx = dice.Uniform(-390, 380), vy = dice.Uniform(-290, 280), vz = -500;
        float a = dice.Uniform(2, 4), b = dice.Uniform(2, 4);
        CPoint view[3] = {{vx, vy, vz}, {vx + a, vy, vz}, {vx, vy + b, vz}};
        CFace f;
        f.nCount = 3;
        f.ePass = EPass::Fore;
        f.crColor = dice.Colour();
        for (int k = 0; k < 3; ++k) {
            // world = (view - t) × Rᵀ, where view[i][j] = cam[3 j + i].
            float q[3] = {view[k][0] - cam[9], view[k][1] - cam[10], view[k][2] - cam[11]};
            for (int i = 0; i < 3; ++i)
                f.corners[k][i] = q[0] * cam[3 * 0 + i] + q[1] * cam[3 * 1 + i] + q[2] * cam[3 * 2 + i];
        }
        f.corners[3] = f.corners[2];
        out.push_back(f);
    }
    return out;
}

}  // namespace benchroom
