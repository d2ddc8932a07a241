#pragma once

// The actor system-function table: one list of rows to which each family of actor functions
// appends its own, registered as the checked actor table, followed by the table's named
// constants. The conventions the rows share are in ActorArgs.h, the timers in ActorTimers.h.
#include <cstdint>
#include <span>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The families, in table order.
std::span<SysfuncRecord> ActorTimerRows();
std::span<SysfuncRecord> ActorIdentityRows();
std::span<SysfuncRecord> ActorPlacementRows();
std::span<SysfuncRecord> ActorSoundRows();

// Every row of the families, built once.
std::span<SysfuncRecord> ActorSysfuncTable();
std::span<FixedSymbolRecord> ActorConstants();

// Four characters packed into an INT, the first in the lowest byte: "__LI" gives 0x494C5F5F.
constexpr int32_t PackFurnKind(const char (&code)[5]) {
    return int32_t(uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
                   uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24);
}

// The actors' part of the registry's start-up: the table as ESysfuncCheckedTable::Actor, then
// its constants; the stop of a dying actor's timer. Main thread, after SyscallInit.
void SyscallTSInit();
// Stops the actor and group timers, waits for the sound plays and frees the scripts' sounds.
void SyscallTSExit();
