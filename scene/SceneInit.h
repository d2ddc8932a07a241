#pragma once

// The scene's start: makes the one texture manager and installs the scene's port, which
// answers lower code through it. Runs on the main thread after GeometryInit.
class CTexMan;

void SceneInit();
// Puts back the port that was installed before and ends the texture manager (every slot
// unloaded).
void SceneExit();
// The one manager; null outside SceneInit..SceneExit.
CTexMan* TheTexMan();
