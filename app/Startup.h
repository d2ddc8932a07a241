#pragma once

// The start of the modules that are built, in the application's order, and their end in the
// reverse one. The client and the tools share it, so that a script meets the same modules
// everywhere; the windows are not part of it (the client adds them after it). Each module
// installs its own ports in its init. Later subsystems add their steps at their place in
// Startup.cpp.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CStartupOptions {
    // Opens the program's source store at the end of the script system's start: m_store names
    // the file (empty: the one in the base folder), m_strPattern the script files a new one is
    // built from. A store that cannot be had fails the start.
    bool m_bOpenStore = false;
    std::filesystem::path m_store;
    std::string m_strPattern;
    // The folder the renderer plug-in the settings name is loaded from (empty: the program's
    // plug-in folder).
    std::filesystem::path m_rendererFolder;
    // The client's start copies the shipped content that the base folder lacks, once the base
    // folder is fixed and before any module reads it; tools and tests leave the base as it is.
    bool m_bCopyShippedContent = false;
};

// Where a step belongs: a module whose failure is fatal with its own code (or not checked, code
// 0), or the second group, whose failures end the start only when every one of them fails.
enum class EStartGroup { Module, Second };
// The code of the fatal error when every start of the second group fails.
inline constexpr int kSecondGroupFatal = 578;

// One step of the start: the application's step number (1 to 29), its name, the splash text it
// shows first (0 none) and the code of the fatal error its failure raises (0: not checked).
struct CStartStep {
    int nStep;
    const char* pszName;
    int nSplash;
    int nFatal;
    EStartGroup group;
};

// The start's steps in their order, the script system's modules one by one: the one list of the
// order, the splash texts and the fatal codes.
std::vector<CStartStep> StartSteps();
// The names of the steps the last AppInit began, in their order.
const std::vector<std::string>& StartedSteps();
// For tests: the named steps answer failure without running.
void SetFailingStartSteps(std::vector<std::string> names);
// For tests: the named step throws instead of running (empty: none).
void SetThrowingStartStep(std::string strName);
// Shows a splash progress text by number; the splash window installs it, nothing before.
void SetSplashTextShower(std::function<void(int)> fn);
// The windows' module (subsystem 15) registers its start and exit here when it is linked in; the
// step "WindowsInit" runs them, and programs without it (trolm) keep its port's Null answers.
// Plain pointers: the module registers itself during static initialisation.
void SetWindowsModule(int (*pfnInit)(), void (*pfnExit)());
// The same module's room-dialog manager, started by the step "RoomDialogInit".
void SetRoomDialogModule(int (*pfnInit)(), void (*pfnExit)());
// The same module's texture picker, started by the step "TexPickerInit".
void SetTexPickerModule(int (*pfnInit)(), void (*pfnExit)());
// The same module's graphic resources, started by the step "GraResInit".
void SetGraResModule(int (*pfnInit)(), void (*pfnExit)());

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
// Ends one step of the start now, ahead of the reverse order (the shut-down stops networking
// and the windows' modules first); false when it did not run or has ended.
bool EndStartStep(std::string_view strName);
// The names of the steps ended since the last AppInit, in their order.
const std::vector<std::string>& EndedSteps();
// A step the application runs after InitApp (the busy thread after the style, the entry-wait
// thread with the main frame): noted as started, and while the modules run its exit is ended
// by the shut-down in its place (EndStartStep) or by AppExit. Answers the step's start.
int RunLateStartStep(const char* pszName, const std::function<int()>& fnInit,
                     std::function<void()> fnExit);
// What a start sets up beside its modules, let go after AppExit: the fault handlers, the error
// log and the settings layer (the tests' end of a start too).
void ReleaseStartHooks();
// How a tool (trolm, veldl) ends its program: with bStarted, AppExit and the program's exit steps
// without the self-update (the program file is the client's to update); then the fault handlers,
// the error log and the settings layer.
void EndToolProgram(bool bStarted);
