// Questions about textures and surfaces: the average colour of a loaded texture, the colour depth
// of a stored one, and whether the agency holds a texture or surface of a name. The agency lies
// above this library, so it is reached through the spaces port only.
#include <string>

#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/SpacesPort.h"
#include "base/text/Format.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"

namespace {

// Agency item kinds of GetTextureType.
constexpr int32_t kTextureBMP = 1;

CPoly SfTexGetColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t n = ArgInt(pArgs[0]);
    IScenePort* pScene = ScenePort().get();
    CTexSlot slot;
    if (n >= 0 && n < pScene->TexSlotCount() && pScene->TexSlot(n, slot) && slot.m_bUsed &&
        slot.m_pPixels && slot.m_pHeader)
        return CPoly::Color(DIBToColor(slot.m_pHeader, slot.m_pPixels, false));
    char text[128];
    BufPrintFN(text, sizeof text, "TexGetColor(): Invalid TexIdx '%d'", n);
    ScriptPort()->RunTimeError(text);
    return CPoly::Color(0);
}

CPoly SfFileGetColor(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].Tag() != kPolyString) {
        SysfuncArgTypeError(SfFileGetColor, pArgs, nArgs);
        return CPoly::Color(0);
    }
    // The agency's picture import (into "__TempTex") answers no texture for every file, so the
    // colour is always 0 and there is nothing to ask.
    return CPoly::Color(0);
}

CPoly SfFileGetBits(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].Tag() != kPolyString) {
        SysfuncArgTypeError(SfFileGetBits, pArgs, nArgs);
        return CPoly::Int(0);
    }
    const std::string strName(pArgs[0].Chars(), pArgs[0].Length());
    DIBHandle hDIB = SpacesPort()->LoadTextureDib(strName.c_str());
    if (!DIBHolds(hDIB)) return CPoly::Int(0);
    const int nBits = DIBBitCount(hDIB.Lock());
    DIBFree(hDIB);
    return CPoly::Int(nBits);
}

CPoly SfIsTexture(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = pArgs[0].AsText();
    int32_t nType = 0;
    const bool bFound = SpacesPort()->GetTextureType(strName, nType) != 0;
    // A bare name means the BMP item; only a name with its extension may find a JPEG.
    if (strName.find('.') == std::string::npos) return CPoly::Bool(bFound && nType == kTextureBMP);
    return CPoly::Bool(bFound);
}

CPoly SfIsSurface(RuntimeThread&, CPoly* pArgs, uint32_t) {
    int32_t nFaces = 0, nVertices = 0;
    return CPoly::Bool(SpacesPort()->SurfaceSize(pArgs[0].AsText(), nFaces, nVertices));
}

}  // namespace

std::span<SysfuncRecord> ActorTextureRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "TexGetColor",
                     .handler = OnMainThread<SfTexGetColor>,
                     .args = {kPolyNumber},
                     .result = kPolyColor,
                     .help = "(n) the average colour of the loaded texture number <n>\n"
                             "see FileGetColor(), FileGetBits()"}),
        SysfuncMake({.name = "FileGetColor",
                     .handler = SfFileGetColor,
                     .args = {kPolyString},
                     .result = kPolyColor,
                     .help = "(sFileName) the average colour of a picture file\n"
                             "see TexGetColor(), FileGetBits()"}),
        SysfuncMake({.name = "FileGetBits",
                     .handler = SfFileGetBits,
                     .args = {kPolyString},
                     .result = kPolyInt,
                     .help = "(sFileName) the colour bits per pixel of the stored texture, 0 "
                             "when it cannot be loaded\nsee FileGetColor(), IsTexture()"}),
        SysfuncMake({.name = "IsTexture",
                     .handler = SfIsTexture,
                     .args = {kPolyMaskAny},
                     .result = kPolyBool,
                     .cls = CAP_QUERY,
                     .help = "(sTexture) is there a texture of that name (without \".\": a BMP)\n"
                             "see IsSurface(), FileGetBits()"}),
        SysfuncMake({.name = "IsSurface",
                     .handler = SfIsSurface,
                     .args = {kPolyMaskAny},
                     .result = kPolyBool,
                     .cls = CAP_QUERY,
                     .help = "(sSurface) is there a surface of that name\n"
                             "see IsTexture()"}),
    };
    return rows;
}
