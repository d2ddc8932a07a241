/*
 * Draws a room's faces with OpenGL into a buffer in main memory, as a yardstick for the program's
 * own rasteriser. Open makes the context and sets the state that stays fixed, so it must succeed
 * before the methods that load or draw. The two loading paths, flat and textured, cut the faces
 * into triangles and group neighbours of equal state into runs, which the frame methods then draw
 * in order. Both paths share one context, so the textured frame puts the flat path's arrays back
 * when it ends. The frames clear depth but not colour, and Pixel reads the finished buffer
 * directly.
 */
#include "bench/MesaReference.h"

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdlib>
#include <cstring>

#include "scene/raster/ShadeTables.h"

namespace {

// A run of consecutive triangles drawn with one state.
struct CRun {
    GLint nFirst = 0;
    GLsizei nCount = 0;
    bool bDepth = false;
    // In percent; below 100 the run is drawn through the stipple mask.
    int nOpacity = 100;
    int nTexture = -1;  // textured runs: the index into the loaded textures
    bool bKeyed = false;
};

}  // namespace

struct CMesaReference::CState {
    OSMesaContext ctx = nullptr;
    bool b565 = false;
    int nWidth = 0, nHeight = 0;
    // OSMesa draws straight into this memory, so it must not be resized while the context is
    // current.
    std::vector<uint8_t> buffer;
    std::vector<float> positions;
    std::vector<uint8_t> colours;
    std::vector<CRun> runs;
    // Texture i has its opaque form at 2 * i and its keyed form at 2 * i + 1.
    std::vector<GLuint> textures;    // per loaded texture: opaque, then keyed (texel 0 clear)
    std::vector<float> texPositions;
    std::vector<float> texCoords;
    std::vector<CRun> texRuns;
    // The body runs before the members are destroyed, so the context goes while its buffer still
    // exists.
    ~CState() {
        if (ctx) OSMesaDestroyContext(ctx);
    }
};

bool MesaReferenceBuilt() { return true; }

CMesaReference::CMesaReference() : m_pState(std::make_unique<CState>()) {}
// Defined here because unique_ptr needs the complete CState to delete it.
CMesaReference::~CMesaReference() = default;

bool CMesaReference::Open(const benchroom::CRoom& room) {
    // One thread: llvmpipe rasterises in the caller, as the software path does.
    setenv("LP_NUM_THREADS", "0", 1);
    CState& s = *m_pState;
    s.nWidth = room.nWidth;
    s.nHeight = room.nHeight;
    // 16 bits of depth, no stencil and no accumulation buffer.
    s.ctx = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    if (s.ctx) {
        s.buffer.assign(size_t(s.nWidth) * s.nHeight * 2, 0);
        s.b565 = OSMesaMakeCurrent(s.ctx, s.buffer.data(), GL_UNSIGNED_SHORT_5_6_5, s.nWidth,
                                   s.nHeight);
        // A context can be created and still refuse this buffer. It is dropped then, so that the
        // RGBA attempt below starts afresh.
        if (!s.b565) {
            OSMesaDestroyContext(s.ctx);
            s.ctx = nullptr;
        }
    }
    if (!s.ctx) {
        s.ctx = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (!s.ctx) return false;
        s.buffer.assign(size_t(s.nWidth) * s.nHeight * 4, 0);
        if (!OSMesaMakeCurrent(s.ctx, s.buffer.data(), GL_UNSIGNED_BYTE, s.nWidth, s.nHeight))
            return false;
    }
    glViewport(0, 0, s.nWidth, s.nHeight);
    // The rasteriser's frustum makes x / w pixels from the centre; GL's makes it half-widths.
    const auto& f = room.frustum;
    const double hw = s.nWidth / 2, hh = s.nHeight / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At a width of 1024, hw is 512: the wider bounds make GL's x / w 512 times smaller, and the
    // viewport multiplies it by 512 again, which gives the same pixel offset.
    glFrustum(f[0] * hw, f[1] * hw, f[2] * hh, f[3] * hh, f[4], f[5]);
    glMatrixMode(GL_MODELVIEW);
    // Row-vector, row-major is GL's column-vector, column-major.
    glLoadMatrixf(benchroom::ViewMatrix(room).data());
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glShadeModel(GL_FLAT);
    // At equal depth the face drawn first stays.
    glDepthFunc(GL_LESS);
    // With dithering on, a flat colour could come out as a pattern of neighbouring 5-6-5 values.
    glDisable(GL_DITHER);
    // Both pattern rows and GL's stipple rows count from the bottom, bit 31 leftmost.
    GLubyte stipple[128];
    // Splits each 32-bit row into four bytes, the highest first, whatever the machine's byte
    // order: 0x80000001 becomes 80 00 00 01. This one pattern serves every opacity below 100.
    for (int r = 0; r < 32; ++r)
        for (int b = 0; b < 4; ++b) stipple[4 * r + b] = GLubyte(OpacityPatterns[49][r] >> (24 - 8 * b));
    glPolygonStipple(stipple);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    return true;
}

const char* CMesaReference::Format() const { return m_pState->b565 ? "rgb565" : "rgba8"; }

// Only neighbouring faces share a run, as the drawing order must hold: depth-tested faces of
// opacity 100, 100, 50, 100 make three runs. Back faces count as opacity 100 whatever they carry.
void CMesaReference::Load(const std::vector<benchroom::CFace>& faces) {
    CState& s = *m_pState;
    s.positions.clear();
    s.colours.clear();
    s.runs.clear();
    GLint nVertex = 0;
    for (const benchroom::CFace& face : faces) {
        bool bDepth = face.ePass != benchroom::EPass::Back;
        int nOpacity = bDepth ? face.nOpacity : 100;
        if (s.runs.empty() || s.runs.back().bDepth != bDepth || s.runs.back().nOpacity != nOpacity)
            s.runs.push_back({nVertex, 0, bDepth, nOpacity});
        // Quads as fans of two triangles, as every corner lies in one plane.
        for (int t = 0; t + 2 < face.nCount; ++t)
            for (int k : {0, t + 1, t + 2}) {
                // A quad gives the corners 0, 1, 2 and 0, 2, 3. A face of fewer than three corners
                // adds no vertices.
                s.positions.insert(s.positions.end(), face.corners[k].begin(), face.corners[k].end());
                // The colour holds red in its low byte, then green, then blue.
                s.colours.push_back(uint8_t(face.crColor));
                s.colours.push_back(uint8_t(face.crColor >> 8));
                s.colours.push_back(uint8_t(face.crColor >> 16));
                s.colours.push_back(255);
                ++nVertex;
                ++s.runs.back().nCount;
            }
    }
    // GL keeps these pointers and reads the vectors at each draw, so they must not change before
    // the next Load sets the pointers again.
    glVertexPointer(3, GL_FLOAT, 0, s.positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, s.colours.data());
}

void CMesaReference::ClearColour() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Waits until the buffer really holds the cleared pixels.
    glFinish();
}

void CMesaReference::DrawFlatFrame() {
    CState& s = *m_pState;
    glClear(GL_DEPTH_BUFFER_BIT);
    for (const CRun& run : s.runs) {
        // GL state outlives a draw, so each run sets both switches either way. With the depth test
        // off GL writes no depth either, so back faces never hide what follows.
        if (run.bDepth) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        if (run.nOpacity < 100) glEnable(GL_POLYGON_STIPPLE);
        else glDisable(GL_POLYGON_STIPPLE);
        glDrawArrays(GL_TRIANGLES, run.nFirst, run.nCount);
    }
    glFinish();
}

// Needs x and y inside the picture. The 5-6-5 channels are shifted up with zero low bits, so
// white, 0xFFFF, reads as 0xF8FCF8.
uint32_t CMesaReference::Pixel(int x, int y) const {
    const CState& s = *m_pState;
    size_t i = size_t(y) * s.nWidth + x;
    if (!s.b565) {
        const uint8_t* p = &s.buffer[4 * i];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    uint16_t v;
    std::memcpy(&v, &s.buffer[2 * i], 2);
    return uint32_t(v >> 11 << 3) << 16 | uint32_t((v >> 5 & 63) << 2) << 8 | uint32_t((v & 31) << 3);
}

void CMesaReference::LoadTextures(const std::vector<CTexture>& textures) {
    CState& s = *m_pState;
    if (!s.textures.empty()) glDeleteTextures(GLsizei(s.textures.size()), s.textures.data());
    s.textures.assign(2 * textures.size(), 0);
    glGenTextures(GLsizei(s.textures.size()), s.textures.data());
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < textures.size(); ++i) {
        const CTexture& t = textures[i];
        for (int nKeyed = 0; nKeyed < 2; ++nKeyed) {
            rgba.clear();
            for (uint16_t v : t.texels) {
                rgba.push_back(uint8_t(v >> 11 << 3));
                rgba.push_back(uint8_t((v >> 5 & 63) << 2));
                rgba.push_back(uint8_t((v & 31) << 3));
                // Only the keyed copy gives texel 0 an alpha of 0; in the opaque copy it stays
                // plain black.
                rgba.push_back(nKeyed && v == 0 ? 0 : 255);
            }
            glBindTexture(GL_TEXTURE_2D, s.textures[2 * i + size_t(nKeyed)]);
            // GL's default minifying filter wants mipmaps, and without them the texture would
            // count as incomplete and not be applied.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexImage2D(GL_TEXTURE_2D, 0, nKeyed ? GL_RGBA : GL_RGB, t.nWidth, t.nHeight, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
    }
    // The texel replaces the vertex colour instead of being multiplied with it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Alpha 255 reads as 1 and passes, 0 fails and leaves both colour and depth untouched.
    glAlphaFunc(GL_GREATER, 0.5f);
}

// Each face must name a texture given to LoadTextures, since its index is used unchecked when
// drawing. No GL pointers are set here; the frame does that.
void CMesaReference::LoadTextured(const std::vector<benchroom::CFace>& faces) {
    CState& s = *m_pState;
    s.texPositions.clear();
    s.texCoords.clear();
    s.texRuns.clear();
    GLint nVertex = 0;
    for (const benchroom::CFace& face : faces) {
        bool bDepth = face.ePass != benchroom::EPass::Back;
        int nOpacity = bDepth ? face.nOpacity : 100;
        // The two branches make this a temporary copy that the reference keeps alive, so push_back
        // cannot leave it dangling.
        const CRun& last = s.texRuns.empty() ? CRun{} : s.texRuns.back();
        if (s.texRuns.empty() || last.bDepth != bDepth || last.nOpacity != nOpacity ||
            last.nTexture != face.nTexture || last.bKeyed != face.bKeyed)
            s.texRuns.push_back({nVertex, 0, bDepth, nOpacity, face.nTexture, face.bKeyed});
        for (int t = 0; t + 2 < face.nCount; ++t)
            for (int k : {0, t + 1, t + 2}) {
                s.texPositions.insert(s.texPositions.end(), face.corners[k].begin(),
                                      face.corners[k].end());
                s.texCoords.insert(s.texCoords.end(), face.uvs[k].begin(), face.uvs[k].end());
                ++nVertex;
                ++s.texRuns.back().nCount;
            }
    }
}

void CMesaReference::DrawTexturedFrame() {
    CState& s = *m_pState;
    // The flat path's colour array need not match these vertices in length, so it is switched off
    // while they are drawn.
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.texPositions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, s.texCoords.data());
    glEnable(GL_TEXTURE_2D);
    glClear(GL_DEPTH_BUFFER_BIT);
    for (const CRun& run : s.texRuns) {
        if (run.bDepth) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        if (run.nOpacity < 100) glEnable(GL_POLYGON_STIPPLE);
        else glDisable(GL_POLYGON_STIPPLE);
        if (run.bKeyed) glEnable(GL_ALPHA_TEST);
        else glDisable(GL_ALPHA_TEST);
        // Texture 3 is bound as name 6 when opaque and as name 7 when keyed.
        glBindTexture(GL_TEXTURE_2D, s.textures[2 * size_t(run.nTexture) + run.bKeyed]);
        glDrawArrays(GL_TRIANGLES, run.nFirst, run.nCount);
    }
    glFinish();
    // From here on the flat path's state returns, so that DrawFlatFrame works after a textured
    // frame without another Load.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, s.colours.data());
}
