#pragma once

// The plain file player of the sound effects' fallback mode: a WAVE file played once, in the
// background, on a sample stream of the sound output. A new file stops the one before.
#include <filesystem>

// 1 when the file plays; 0 when it cannot be read or there is no output to play it on.
int FallbackPlayFile(const std::filesystem::path& file);
// Stops the file that plays and waits for its thread.
void FallbackPlayerStop();
