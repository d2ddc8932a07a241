#pragma once

// The start of the modules that are built, in the application's order, and their end in the
// reverse one. The client and the tools share it, so that a script meets the same modules
// everywhere; the windows are not part of it (the client adds them after it). Each module
// installs its own ports in its init. Later subsystems add their steps at their place in
// Startup.cpp.
#include <filesystem>
#include <string>

struct CStartupOptions {
    // Opens the program's source store at the end of the script system's start: m_store names
    // the file (empty: the one in the base folder), m_strPattern the script files a new one is
    // built from. A store that cannot be had fails the start.
    bool m_bOpenStore = false;
    std::filesystem::path m_store;
    std::string m_strPattern;
};

// The system library, the settings layer, the start-up checks (base folder, trace log, fault
// handlers), the scrambler and cipher settings, the picture conversions, geometry, the script
// system with the room functions and the actor model's caches, the room model, the agency with
// the spaces port and the toolkit's display-free part. False with a reason when a module cannot
// start; what started is ended by AppExit. Registers AppExit as the application's exit step.
bool AppInit(const CStartupOptions& options, std::string& strError);
// Ends what AppInit started, in the reverse order; safe after a failed start and twice. The
// settings layer stays (the program's exit steps still write settings): the caller ends it after
// ProgramExit.
void AppExit();
// How a tool (trolm, veldl) ends its program: with bStarted, AppExit and the program's exit steps
// without the self-update (the program file is the client's to update); then the fault handlers,
// the error log and the settings layer.
void EndToolProgram(bool bStarted);
