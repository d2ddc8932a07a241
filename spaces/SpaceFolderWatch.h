#pragma once

// The watch of the current space's folder: while the user is in one of his own spaces, files
// deleted or renamed outside the program take their things out of the room. The 3D view's
// master timer polls the watch; nothing waits on it.
#include <string_view>

// The longest folder path that is watched; longer ones are cut.
inline constexpr size_t kWatchPathMax = 260;
// The sound of a thing that leaves because its file went, and where it is moved first.
inline constexpr int32_t kSoundThingGone = 10;
inline constexpr float kThingGoneHeight = 30000.0f;

// Replaces the watch with one of the folder (one trailing backslash dropped); an empty path only
// stops it. Unless the program is exiting the view's poll is switched on with a path, off
// without.
void WatchSpaceFolder(std::string_view strPath);
// One poll: skipped while another thread holds the space manager's busy lock; when a name
// changed and the user is not visiting, the things whose files went are removed (one full
// render when any was); the watch is re-armed in any case.
void PollSpaceFolderWatch();
// Whether a folder is watched now.
bool SpaceFolderWatched();
