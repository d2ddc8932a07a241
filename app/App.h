#pragma once

// The client's run between its entry point and the program's exit steps: the application object
// starts the modules, the windows and the main frame, runs the event loop and ends them. A build
// without windows runs the modules' start and end only. The program's exit code.
int RunClient(int argc, char** argv);
// The waiting-window process's run (the switch of app/busy/WaitWindows.h): its exit code.
int RunWaitWindows(int argc, char** argv);
