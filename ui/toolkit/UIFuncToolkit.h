#pragma once

// The toolkit's members of the user-interface functions' hook set: the style's names, loads,
// colours and pin pictures, and the problem dialog. InstallUIFuncToolkitHooks puts them into the
// installed set (the other owners' members stay); RemoveUIFuncToolkitHooks takes them out.
void InstallUIFuncToolkitHooks();
void RemoveUIFuncToolkitHooks();
