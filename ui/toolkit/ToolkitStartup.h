#pragma once

// The toolkit's display-free start: its port (styles, colours) and its members of the
// user-interface functions, which a program without windows uses as the client does. The
// windowed start-up (ToolkitUIStartup) adds the window parts over it and takes them out again.
void ToolkitInit();
void ToolkitExit();

// The style the product-wide "LastStyle" of "Selections" names, else "STANDARD" (the default
// style that ships in the styles' folder); started once the windows exist. When it cannot be
// loaded the trace says so and windows keep the plain look. Answers LoadUIStyle's result.
int LoadStartupStyle();
