#pragma once

// The toolkit's display-free start: its port (styles, colours) and its members of the
// user-interface functions, which a program without windows uses as the client does. The
// windowed start-up (ToolkitUIStartup) adds the window parts over it and takes them out again.
void ToolkitInit();
void ToolkitExit();
