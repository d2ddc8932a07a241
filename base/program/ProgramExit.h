#pragma once

#include <functional>

// The order in which the program's long-lived objects end. It is the reverse of the order the
// modules build them (the owner modules in link order), made explicit because C++ leaves the
// order of static destruction across files open. Each owner registers its step at init;
// ProgramExit runs them from the last slot to the first.
enum class EExitStep {
    ComDispatch,     // the automation classes' dispatch records
    DibBuffer,       // the picture conversions' work buffer
    SelfUpdate,      // the update of the program file; logs and fault handlers end with it
    AtomLists,       // the puppet master's atom lists
    Room,            // the room of the room-description functions
    ScriptClass,     // the runtime's static class record
    Fonts,           // the application's two program fonts
    Symbols,         // the symbol dictionary, which saves its bucket sizes to the settings
    CompilerMaps,    // the compiler's two index maps
    Application,     // the application object's end
    Count
};

// Puts the step into its slot, replacing what was there (a module started twice ends once).
void RegisterExitStep(EExitStep eStep, std::function<void()> fnStep);
// Empties the slot.
void UnregisterExitStep(EExitStep eStep);
// What the slot holds (empty when nothing is registered there).
std::function<void()> RegisteredExitStep(EExitStep eStep);
// Runs the registered steps, Application first and ComDispatch last, each once: a slot is
// emptied before its step runs. The settings layer must still work (the dictionary writes).
void ProgramExit();
