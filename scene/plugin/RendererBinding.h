#pragma once

// The binding of the renderer plug-in: its 58 exports, bound all or none from the file the
// settings name in the plug-in folder, and the view's start of a bound plug-in. Main thread only.
// Nothing is bound unless the user's settings ask for it; the software rasteriser is the default.
#include <array>
#include <filesystem>

#include "platform/process/PluginLibrary.h"
#include "scene/plugin/RendererPlugin.h"

struct CRendererExports {
    TessInitFn Init = nullptr;
    TessExitFn Exit = nullptr;
    TessSetSizeFn SetSize = nullptr;
    TessSignalFn Signal = nullptr;
    TessRenderFn Render = nullptr;
    TessRenderToDibFn RenderToDIB = nullptr;
    TessRenderActorToDibFn RenderActorToDIB = nullptr;
    TessSetViewFn SetView = nullptr;
    TessGetViewFn GetView = nullptr;
    TessSetViewTransformFn SetViewTransform = nullptr;
    TessGetViewTransformFn GetViewTransform = nullptr;
    TessCalcViewTransformFn CalcViewTransform = nullptr;
    TessSetProjectionFn SetProjection = nullptr;
    TessGetProjectionFn GetProjection = nullptr;
    TessSetCullingFn SetCulling = nullptr;
    TessTransformFn Transform = nullptr;
    TessProjectFn Project = nullptr;
    TessTransProjectFn TransProject = nullptr;
    TessBBoxClippedSizeFn BBoxClippedSize = nullptr;
    TessIsBBoxVisibleFn IsBBoxVisible = nullptr;
    TessGetViewRayFn GetViewRay = nullptr;
    TessHitTestFn HitTest = nullptr;
    TessLoadTextureFn LoadTexture = nullptr;
    TessLoadTextureMemFn LoadTextureMem = nullptr;
    TessUnloadTextureFn UnloadTexture = nullptr;
    TessPatchTextureFn PatchTexture = nullptr;
    TessProcessTextureFn ProcessTexture = nullptr;
    TessAddPolyBufferFn AddPolyBuffer = nullptr;
    TessDelPolyBufferFn DelPolyBuffer = nullptr;
    TessDelSideFn DelSide = nullptr;
    TessSetChunkDataFn SetChunkData = nullptr;
    TessCreateGroupFn CreateGroup = nullptr;
    TessSetGroupDataFn SetGroupData = nullptr;
    TessDelGroupFn DelGroup = nullptr;
    TessCreateFurnFn CreateFurn = nullptr;
    TessSetFurnDataFn SetFurnData = nullptr;
    TessDelFurnFn DelFurn = nullptr;
    TessCreateSubPartFn CreateSubPart = nullptr;
    TessSetSubPartDataFn SetSubPartData = nullptr;
    TessDuplicateSubPartFn DuplicateSubPart = nullptr;
    TessDelSubPartFn DelSubPart = nullptr;
    TessAddSpriteFn AddSprite = nullptr;
    TessSetSpriteDataFn SetSpriteData = nullptr;
    TessDelSpriteFn DelSprite = nullptr;
    TessAddTextFn AddText = nullptr;
    TessSetTextDataFn SetTextData = nullptr;
    TessDelTextFn DelText = nullptr;
    TessSetFontFn SetFont = nullptr;
    TessSetMessageFn SetMessage = nullptr;
    TessGetLightingFn GetLighting = nullptr;
    TessSetLightingFn SetLighting = nullptr;
    TessUnusedFn Transition = nullptr;
    TessUnusedFn GetTransZ = nullptr;
    TessUnusedFn CreateChunk = nullptr;
    TessUnusedFn DelChunk = nullptr;
    TessUnusedFn SetBoxCursor = nullptr;
    TessUnusedFn RenderCloth = nullptr;
    TessUnusedFn CreateColTexture = nullptr;
};

inline constexpr int kRendererExportCount = 58;
// Signal codes.
inline constexpr int32_t kSignalLeaving = 2;
inline constexpr int32_t kSignalEntered = 7;
// RenderActorToDIB's first word for the program's actor pictures.
inline constexpr int32_t kPluginActorImageMode = 543;

// Calls visit(entry, name) for each export in the interface's order: the one list of the
// names that binding and clearing both walk.
template <class Visit>
void ForEachRendererExport(CRendererExports& e, Visit&& visit) {
    visit(e.Init, "Init");
    visit(e.Exit, "Exit");
    visit(e.SetSize, "SetSize");
    visit(e.Signal, "Signal");
    visit(e.Render, "Render");
    visit(e.RenderToDIB, "RenderToDIB");
    visit(e.RenderActorToDIB, "RenderActorToDIB");
    visit(e.SetView, "SetView");
    visit(e.GetView, "GetView");
    visit(e.SetViewTransform, "SetViewTransform");
    visit(e.GetViewTransform, "GetViewTransform");
    visit(e.CalcViewTransform, "CalcViewTransform");
    visit(e.SetProjection, "SetProjection");
    visit(e.GetProjection, "GetProjection");
    visit(e.SetCulling, "SetCulling");
    visit(e.Transform, "Transform");
    visit(e.Project, "Project");
    visit(e.TransProject, "TransProject");
    visit(e.BBoxClippedSize, "BBoxClippedSize");
    visit(e.IsBBoxVisible, "IsBBoxVisible");
    visit(e.GetViewRay, "GetViewRay");
    visit(e.HitTest, "HitTest");
    visit(e.LoadTexture, "LoadTexture");
    visit(e.LoadTextureMem, "LoadTextureMem");
    visit(e.UnloadTexture, "UnloadTexture");
    visit(e.PatchTexture, "PatchTexture");
    visit(e.ProcessTexture, "ProcessTexture");
    visit(e.AddPolyBuffer, "AddPolyBuffer");
    visit(e.DelPolyBuffer, "DelPolyBuffer");
    visit(e.DelSide, "DelSide");
    visit(e.SetChunkData, "SetChunkData");
    visit(e.CreateGroup, "CreateGroup");
    visit(e.SetGroupData, "SetGroupData");
    visit(e.DelGroup, "DelGroup");
    visit(e.CreateFurn, "CreateFurn");
    visit(e.SetFurnData, "SetFurnData");
    visit(e.DelFurn, "DelFurn");
    visit(e.CreateSubPart, "CreateSubPart");
    visit(e.SetSubPartData, "SetSubPartData");
    visit(e.DuplicateSubPart, "DuplicateSubPart");
    visit(e.DelSubPart, "DelSubPart");
    visit(e.AddSprite, "AddSprite");
    visit(e.SetSpriteData, "SetSpriteData");
    visit(e.DelSprite, "DelSprite");
    visit(e.AddText, "AddText");
    visit(e.SetTextData, "SetTextData");
    visit(e.DelText, "DelText");
    visit(e.SetFont, "SetFont");
    visit(e.SetMessage, "SetMessage");
    visit(e.GetLighting, "GetLighting");
    visit(e.SetLighting, "SetLighting");
    visit(e.Transition, "Transition");
    visit(e.GetTransZ, "GetTransZ");
    visit(e.CreateChunk, "CreateChunk");
    visit(e.DelChunk, "DelChunk");
    visit(e.SetBoxCursor, "SetBoxCursor");
    visit(e.RenderCloth, "RenderCloth");
    visit(e.CreateColTexture, "CreateColTexture");
}

// With Settings\ExtRender2 "1", loads the file Settings\ExtRenderToUse2 names from the folder
// and binds every export. A file that cannot be loaded or lacks an export is unloaded, every
// entry cleared, information 155 shown and ExtRender2 set to "0": false, and the software
// renderer serves. False without a word when the settings ask for no plug-in.
bool BindRendererPlugin(const std::filesystem::path& folder = platform::PluginFolder());
// The same binding at the program's start, which never speaks: a plug-in that cannot serve is
// unloaded with every entry cleared, but no information is shown and the settings stay.
bool BindRendererPluginQuietly(const std::filesystem::path& folder = platform::PluginFolder());
// Ends a started plug-in (Exit), clears the view-transform replacement and every entry, and
// unloads the file.
void UnbindRendererPlugin();
// The bound exports; null unless a plug-in is in use (its Init bound).
const CRendererExports* RendererPlugin();

// The ground-height read-back the Init block hands over when the view's start is given none;
// the actors install theirs at their start. Returns the previous one.
TessActorGroundFn SetRendererActorGround(TessActorGroundFn pfnAGI);
TessActorGroundFn RendererActorGround();

// The view's start, called by the shell once its window exists: Init with the block, then
// GetProjection into projection. A failed Init traces "F InitExtRend\n", sets ExtRender2 to
// "0", reports problem 156 and unbinds: false. False too with nothing bound.
bool StartRendererView(TessHandle hViewWindow, TessActorGroundFn pfnAGI,
                       std::array<float, 4>& projection);
// The view's client rectangle the plug-in reads through its Init block; the view keeps it
// current on resize.
TessRect& RendererClientRect();
