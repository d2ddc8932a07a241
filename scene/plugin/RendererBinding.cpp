/*
 * Loads the renderer plug-in, hands it the program's callbacks and takes it out again. Binding
 * fills g_exports from the library and counts the hits; only a full set stays, so a non-null Init
 * entry stands for a bound plug-in everywhere else. StartRendererView then fills the Init block,
 * whose callbacks lead back into the program's own functions. Unbinding goes in a fixed order:
 * Exit, the view-transform hook, the entries, the library. A refused library or a failed Init ends
 * with nothing bound.
 */
#include "scene/plugin/RendererBinding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/image/DibTools.h"
#include "base/settings/Registry.h"
#include "geometry/Intersect.h"
#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "rooms/Room.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/ViewCalls.h"
#include "scene/raster/SoftRenderer.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

constexpr char kSection[] = "Settings";
constexpr char kUse[] = "ExtRender2";
constexpr char kFile[] = "ExtRenderToUse2";
constexpr int32_t kInfoPluginUnusable = 155;
constexpr int32_t kProblemPluginInit = 156;

std::unique_ptr<platform::CPluginLibrary> g_pLibrary;
CRendererExports g_exports;
TessRect g_clientRect{};
bool g_bStarted = false;  // Init answered success: Exit is owed before the file goes
TessActorGroundFn g_pfnActorGround = nullptr;

void ClearExports() {
    ForEachRendererExport(g_exports, [](auto& pEntry, const char*) { pEntry = nullptr; });
}

// The plug-in computes the view transform the program would otherwise build itself.
void CalcViewTransformReplacement(const CVector* pQ, const CVector* pP, const CVector* pUp,
                                  CMatrix* pOut) {
    const float aq[3] = {pQ->x, pQ->y, pQ->z}, ap[3] = {pP->x, pP->y, pP->z},
                au[3] = {pUp->x, pUp->y, pUp->z};
    // Called without a null test: the hook is installed only after every entry is bound, and
    // removed before the entries are cleared.
    g_exports.CalcViewTransform(aq, ap, au, pOut->m);
}

// ---- the callbacks of the Init block: the plug-in's C view of the program's own functions ----

extern "C" TessHandle PluginGetTexBits(int32_t nSlot, int32_t* pOut, int32_t nFlags) {
    CTexMan* pTexMan = TheTexMan();
    return pTexMan ? pTexMan->PluginTexture(nSlot, pOut, nFlags) : 0;
}

// The plug-in hands a DIB block (header, colours, rows without gaps); its size follows from the
// header, which is checked before anything is copied.
extern "C" int32_t PluginDibSave(const void* pDib, const char* pszPath) {
    if (!pDib || !pszPath) return 0;
    const auto* pHeader = static_cast<const uint8_t*>(pDib);
    if (dib::Get32(pHeader) != 40) return 0;
    int32_t nWidth = DIBWidth(pHeader), nHeight = DIBHeight(pHeader);
    if (nWidth <= 0 || nHeight == 0) return 0;
    // Rows are counted by magnitude, so a height of -20 counts 20 rows. Widening before the
    // negation keeps INT32_MIN from overflowing.
    uint64_t nRows = DIBRowBytes(nWidth, DIBBitCount(pHeader)) * uint64_t(nHeight < 0 ? -int64_t(nHeight) : nHeight);
    uint64_t nBytes = 40 + DIBPaletteSize(pHeader) + nRows;
    // The limit is tested on the 64-bit sum, before Alloc sees it. The copy below reads exactly
    // this many bytes, so the plug-in's block must hold all that its header announces.
    if (nRows == 0 || nBytes > kMaxImageBytes) return 0;
    DIBHandle hCopy = DIBHandle::Alloc(size_t(nBytes));
    if (!hCopy) return 0;
    std::memcpy(hCopy.Lock(), pHeader, size_t(nBytes));
    return DIBSave(hCopy, pszPath);
}

extern "C" uint32_t PluginPaletteColor(int32_t nIndex) { return PaletteColorRGB(nIndex); }
extern "C" int32_t PluginLogText(const char* pszText) { return pszText ? DebugLogText(pszText) : 0; }

extern "C" int32_t PluginIntersectRayPolygon(const float* pStart, const float* pDirection,
                                             int32_t nVertices, const float* pVertices,
                                             float* pOut) {
    // corners holds four points, so the upper bound on nVertices keeps the loop inside it. pOut is
    // left untouched on a refusal or a miss.
    if (!pStart || !pDirection || !pVertices || !pOut || nVertices < 3 || nVertices > 4) return 0;
    CVector p{pStart[0], pStart[1], pStart[2]}, d{pDirection[0], pDirection[1], pDirection[2]};
    CVector corners[4];
    for (int32_t i = 0; i < nVertices; ++i)
        corners[i] = CVector{pVertices[3 * i], pVertices[3 * i + 1], pVertices[3 * i + 2]};
    CVector hit;
    if (!IntersectRayPolygon(p, d, nVertices, corners, hit)) return 0;
    pOut[0] = hit.x;
    pOut[1] = hit.y;
    pOut[2] = hit.z;
    return 1;
}

extern "C" int32_t PluginSurfaceVertexCount(const void* pSurface) {
    return SurfaceVertexCountCB(static_cast<const CRoomSurface*>(pSurface));
}
extern "C" int32_t PluginSurfaceVertex(const void* pSurface, int32_t i, float* pOut) {
    CVector v;
    if (!pOut || !SurfaceVertexCB(static_cast<const CRoomSurface*>(pSurface), i, &v)) return 0;
    pOut[0] = v.x;
    pOut[1] = v.y;
    pOut[2] = v.z;
    return 1;
}
extern "C" int32_t PluginSurfaceFlags(const void* pSurface) {
    return SurfaceFlagsCB(static_cast<const CRoomSurface*>(pSurface));
}
extern "C" void PluginEmptyCallback() { EmptyRendererCallback(); }

// A number setting; a text that is no number keeps the default.
int32_t SettingNumber(const char* pszName, int32_t nDefault) {
    std::string str = RegGetProductString(kSection, pszName, std::to_string(nDefault));
    char* pEnd = nullptr;
    long n = std::strtol(str.c_str(), &pEnd, 10);
    // strtol stops at the first character that is no digit: "12abc" gives 12, while "abc" and "-1"
    // give the default.
    if (pEnd == str.c_str() || n < 0 || n > INT32_MAX) return nDefault;
    return int32_t(n);
}

bool Refuse(bool bQuiet) {
    g_pLibrary.reset();
    // A partly bound set may already have Init filled, which RendererPlugin() would report as a
    // plug-in in use.
    ClearExports();
    // The quiet attempt leaves kUse at "1", so a later BindRendererPlugin tries again and can then
    // tell the user.
    if (bQuiet) return false;
    InfoDlg(kInfoPluginUnusable);
    // With kUse at "0" the next Bind returns before it opens a library.
    RegPutProductString(kSection, kUse, "0");
    return false;
}

bool Bind(const std::filesystem::path& folder, bool bQuiet) {
    // A second call keeps the existing binding and does not read the settings again, so the quiet
    // binding can be followed by the speaking one.
    if (g_exports.Init) return true;
    if (RegGetProductString(kSection, kUse, "0") != "1") return false;
    // Only a plain name in the plug-in folder: the setting can never point at a library elsewhere.
    g_pLibrary = platform::CPluginLibrary::Open(RegGetProductString(kSection, kFile, ""), folder);
    if (!g_pLibrary) return Refuse(bQuiet);
    int nBound = 0;
    ForEachRendererExport(g_exports, [&nBound](auto& pEntry, const char* pszName) {
        if (g_pLibrary->Bind(pEntry, pszName)) ++nBound;
    });
    // Even one missing name, 57 of 58, refuses the library, so callers need to test only
    // RendererPlugin() and not the single entries.
    if (nBound != kRendererExportCount) return Refuse(bQuiet);
    SetLookAtReplacement(CalcViewTransformReplacement);
    return true;
}

}  // namespace

bool BindRendererPlugin(const std::filesystem::path& folder) { return Bind(folder, false); }

bool BindRendererPluginQuietly(const std::filesystem::path& folder) { return Bind(folder, true); }

void UnbindRendererPlugin() {
    // Exit runs while the library is still loaded, and only after a successful Init: a failed
    // start comes through here with g_bStarted still false.
    if (g_bStarted && g_exports.Exit) g_exports.Exit();
    g_bStarted = false;
    if (g_exports.Init) SetLookAtReplacement(nullptr);
    ClearExports();
    g_pLibrary.reset();
}

const CRendererExports* RendererPlugin() { return g_exports.Init ? &g_exports : nullptr; }

TessRect& RendererClientRect() { return g_clientRect; }

TessActorGroundFn SetRendererActorGround(TessActorGroundFn pfnAGI) {
    // After the swap pfnAGI holds the previous function, which the caller can put back later.
    std::swap(g_pfnActorGround, pfnAGI);
    return pfnAGI;
}

TessActorGroundFn RendererActorGround() { return g_pfnActorGround; }

bool StartRendererView(TessHandle hViewWindow, TessActorGroundFn pfnAGI,
                       std::array<float, 4>& projection) {
    if (!g_exports.Init) return false;
    // The block is gone once this function returns, so a plug-in has to copy what it wants to
    // keep. g_clientRect has static storage, so its address stays good.
    TessPluginInit block{};
    block.hViewWindow = hViewWindow;
    block.nMaxNumDynTex = SettingNumber("MaxNumDynTex", 5000);
    block.nMaxNumDynSfx = SettingNumber("MaxNumDynSfx", 2500);
    block.bNoCompressedTextures = RegGetProductString(kSection, "NoCompressedTextures", "0") == "1";
    block.bNoFilter = RegGetProductString(kSection, "NoFilter", "0") == "1";
    block.pfnGetTexBits = PluginGetTexBits;
    block.pfnDibSave = PluginDibSave;
    block.pClientRect = &g_clientRect;
    block.pfnPaletteColorRGB = PluginPaletteColor;
    block.pfnDebugLogText = PluginLogText;
    block.pfnIntersectRayPolygon = PluginIntersectRayPolygon;
    block.pfnSurfaceVertexCount = PluginSurfaceVertexCount;
    block.pfnSurfaceVertex = PluginSurfaceVertex;
    block.pfnSurfaceFlags = PluginSurfaceFlags;
    block.pfnEmpty = PluginEmptyCallback;
    block.pfnMeshData = TessMeshDataCallback;
    // The choice is made once, here: a later SetRendererActorGround does not change the function a
    // started plug-in was given.
    block.pfnAGI = pfnAGI ? pfnAGI : g_pfnActorGround;
    if (!g_exports.Init(&block)) {
        DebugLogText("F InitExtRend\n");
        RegPutProductString(kSection, kUse, "0");
        ProblemDlg(kProblemPluginInit);
        UnbindRendererPlugin();
        // The start made no software rasteriser while the plug-in was bound: the view draws in
        // software from now on.
        if (!TheSoftRenderer()) SceneSoftRendererInit();
        return false;
    }
    g_bStarted = true;
    // projection receives near, far, field of view and aspect, in that order; on a failed start it
    // is left as it was.
    g_exports.GetProjection(&projection[0], &projection[1], &projection[2], &projection[3]);
    return true;
}
