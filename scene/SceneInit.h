#pragma once

// The scene's start: makes the one texture manager, the one scene and, when no renderer plug-in
// is bound, the one software rasteriser with the default frustum, and installs the scene's port,
// which answers lower code through them. Runs on the main thread after GeometryInit; the
// scene reads its settings, and a failed reservation of its buffers raises the program's
// exception.
class CTexMan;

// Also starts the balloon module and the sign texts; false when one of them failed (traced),
// the rest started all the same.
bool SceneInit();
// Tears the scene down, puts back the port that was installed before and ends the texture
// manager (every slot unloaded).
void SceneExit();
// The one manager; null outside SceneInit..SceneExit.
CTexMan* TheTexMan();
