#pragma once

// The one wiring of the media library: MediaInit installs the sound port (the sound effects
// answer it; voice and video keep their Null answers); MediaExit ends the sound effects and
// takes the port out. The sound effects themselves start with the main frame's window
// (SoundFXInit).
int MediaInit();
void MediaExit();
