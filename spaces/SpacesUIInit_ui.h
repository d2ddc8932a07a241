#pragma once

// The windowed start of the spaces: called once the first wx windows exist (as the toolkit's
// windowed start is) and ended before the windows go. One call per window of the library.
void SpacesUIInit();
void SpacesUIExit();
