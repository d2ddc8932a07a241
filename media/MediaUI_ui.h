#pragma once

// The windowed start of the media library: the one start-up calls MediaUIInit once wxWidgets
// runs and MediaUIExit before the windows go. It installs the audio set-up wizard that the
// voice audio test runs, and the camera device dialog.
void MediaUIInit();
void MediaUIExit();
