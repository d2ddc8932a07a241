#pragma once

// The program-wide values the start reads or makes before the modules: the general settings,
// the host name, the language atoms, the event-routine atoms bound from the source store and the
// butler's atom.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Reads the general settings into the user settings' record (a user's activation reads them
// again) and the internal-mode switch; "TimeFormat" keeps its first 64 characters.
void ReadGeneralSettings();
inline constexpr size_t kTimeFormatMax = 64;

// The computer's host name, read at the start while sockets are available.
extern std::string g_strHostName;

// The language atom (the name in resource string 1017; 0 when the string is missing) and the
// atom "GERMAN".
inline constexpr uint32_t kLanguageString = 1017;
extern uint32_t LanguageAtom;
extern uint32_t GermanAtom;
void BindLanguageAtoms();

// The script event routines, in their order. An atom is non-zero only when the source store
// holds a FUNCTION of that name; callers test it before calling.
inline constexpr std::array<std::string_view, 26> kEventRoutineNames = {
    "__ActorHit",        "__GroupHit",           "__GetOwnerInfo",
    "__MetaClient",      "__SockAccept",         "__ShotAt",
    "__FurnInit",        "__FurnExit",           "__FurnLButtonUp",
    "__FurnLButtonDown", "__FurnLButtonDblClk",  "__FurnRButtonUp",
    "__FurnRButtonDown", "__FurnRButtonDblClk",  "__FurnDropTarget",
    "__TextInsert",      "__PainterActivated",   "__AccelHook",
    "__FKeyHook",        "__InitializeMainPanel", "__GetMainMenu",
    "__RegisterShowcaseTypes", "__BeginFurnIncarnate", "__UserSet",
    "__OwnerSPFF",       "__InitializeActorStudioPanel",
};
extern std::array<uint32_t, 26> EventRoutineAtoms;
// The atom of an event routine by name; 0 when it is not bound or not an event routine.
uint32_t EventRoutineAtom(std::string_view strName);
// Interns each name and keeps it only when the store's FUNCTION list holds it.
void BindEventAtoms();

// The butler's help routine, interned without that check.
extern uint32_t CallButlerAtom;
