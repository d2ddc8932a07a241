#pragma once

// Sound for scripts: the actor's theme and footstep sounds, the predefined slot sounds, WAVE
// files played once on their own threads, WAVE buffers held by scripts as POINTERs of class
// SOUND, and recording from the sound input. The engine stays the media subsystem's, reached
// through the sound port.
#include <cstdint>
#include <string>

#include "base/ports/SoundPort.h"

// round(nLength * 1000 / nFrequency); 0 for a frequency of 0 or less.
int32_t SoundMilliseconds(int32_t nLength, int32_t nFrequency);
// The file IsWAVFile tests for a name: the sound folder in front of a name without backslash,
// ".WAV" appended unless a "." is fourth from the end; empty when folder, name and four more
// characters would reach 260.
std::string WavFileCandidate(const std::string& strName, const std::string& strSoundFolder);

// The engine's sound of a live POINTER of class SOUND (its handle-table number); 0 when none.
SoundHandle ScriptSoundHandle(uint32_t nPointer);
// Whether a WAVE play runs on its own thread.
bool WavFilesStarted();
// Waits for the play threads and frees the sound objects scripts still hold; before the sound
// engine ends.
void ActorSoundsExit();
