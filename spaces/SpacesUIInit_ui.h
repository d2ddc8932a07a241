#pragma once

// The windowed start of the spaces: called once the first wx windows exist and ended before the
// windows go. Each window of the spaces installs itself from here.
void SpacesUIInit();
void SpacesUIExit();
