#pragma once

// The script system as one piece: its modules started in the application's order and ended in
// the reverse one, with the hooks that tie them together (the tables compile from the source
// store, the store drops what they compiled). The client, the tools and the tests share it, so
// that a script runs the same everywhere. It lives here because only this layer may see the
// runtime, the compiler and the system functions at once.
#include <filesystem>
#include <functional>
#include <string>

struct CScriptSystemOptions {
    // Opens the program's source store at the end of the start: m_store names the file (empty:
    // "TARN2.AKA" in the base folder), m_strPattern the script files a new one is built from
    // ("folder\*.uni"). A store that cannot be had fails the start.
    bool m_bOpenStore = false;
    std::filesystem::path m_store;
    std::string m_strPattern;
    // The higher libraries' steps at their place in the start: m_fnTables registers their system
    // functions and constants after the core's tables, before the compiler keeps its records at
    // hand (the room functions); m_fnCaches starts the caches that compile from the store (the
    // actor model's postures and templates). False fails the start.
    std::function<bool()> m_fnTables;
    std::function<bool()> m_fnCaches;
    // Told each module's name as it starts ("SymDictInit", "ClassTable", "FixedSymbols",
    // "GDCallInit", "UIFuncInit", "RoutineTable", "CompilerInit", "SimInit", "AkashaInit",
    // "ComDispatchInit"): the application's start keeps the order and names the module that
    // failed.
    std::function<void(const char*)> m_fnStep;
};

// Symbol dictionary, class table, system functions, routine table, compiler, machine (the
// main thread's RuntimeThread), the script port, source store, COM dispatch. False with a reason when a module
// cannot start; what started is ended again by ScriptSystemExit.
bool ScriptSystemInit(const CScriptSystemOptions& options, std::string& strError);
// Opens the program's store after the start (a tool that builds the file first); false with a
// reason. The store is closed by ScriptSystemExit.
bool ScriptSystemOpenStore(const std::filesystem::path& store, const std::string& strPattern,
                           std::string& strError);
// Waits for the script threads and ends the modules in the reverse order. Safe to call when the
// start failed half-way, and twice.
void ScriptSystemExit();
