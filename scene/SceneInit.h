#pragma once

// The scene's start: makes the one texture manager, the one scene and, when no renderer plug-in
// is bound, the one software rasteriser with the default frustum, and installs the scene's port,
// which answers lower code through them. Runs on the main thread after GeometryInit; the
// scene reads its settings, and a failed reservation of its buffers raises the program's
// exception.
#include <array>
#include <filesystem>

class CTexMan;

// Also starts the balloon module and the sign texts; false when one of them failed (traced),
// the rest started all the same.
bool SceneInit();
// SceneInit's parts, for the application's start, which runs them at their own places in its
// order: the speech balloons' fonts; the texture manager with the scene's port; the balloon
// sign texts (after the texture manager); the scene object; the software
// rasteriser with the default frustum. Each answers whether it started.
bool SceneBalloonsInit();
bool SceneTexManInit();
bool SceneSignTextsInit();
bool SceneObjectInit();
bool SceneSoftRendererInit();
// The start's renderer: the plug-in the settings ask for, bound quietly from folder; when none is
// bound, the software rasteriser (SceneSoftRendererInit). Answers whether one of them serves.
bool SceneRendererInit(const std::filesystem::path& folder);

// The program-wide frustum records (left, right, bottom, top, near, far): the scene's default,
// which a room without a frustum of its own is created with, the program's current frustum, and
// the scene camera's projection. Zero until the software rasteriser is made with the default
// frustum, which it copies into all three; a bound plug-in keeps its own projection.
struct CFrustumRecords {
    std::array<double, 6> adSceneDefault{};
    std::array<double, 6> adProgram{};
    std::array<double, 6> adCamera{};
};
CFrustumRecords& FrustumRecords();
// Tears the scene down, puts back the port that was installed before and ends the texture
// manager (every slot unloaded).
void SceneExit();
// The one manager; null outside SceneInit..SceneExit.
CTexMan* TheTexMan();
