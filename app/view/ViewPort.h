#pragma once

// The 3-D view's side of the program: the real services its logic reads, and its members of the
// shell's port (installed by ViewInit, taken out by ViewExit). Members whose windows are not
// built keep the Null answers.
#include <memory>

#include "app/view/TessarandView.h"

// The services of the running program.
std::unique_ptr<IViewServices> MakeViewServices();

// Restarts timer 1951 of the view with Settings "MsgCleanInterval" (default 30000 ms); the timer
// clears the message line. Nothing without a view.
void StartMessageTimer();

// Installs the shell port with the view's members over the main frame's posting members (the
// start's step "FrameShellInit" calls it); the exit puts the previous port back.
void ViewInit();
void ViewExit();
