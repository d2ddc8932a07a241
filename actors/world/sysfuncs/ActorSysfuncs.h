#pragma once

// The actor system-function table: one list of rows to which each family of actor functions
// appends its own, registered as the checked actor table, followed by the table's named
// constants. The conventions the rows share are in ActorArgs.h, the timers in ActorTimers.h.
#include <cstdint>
#include <filesystem>
#include <string>
#include <span>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The families, in table order.
std::span<SysfuncRecord> ActorTimerRows();
std::span<SysfuncRecord> ActorIdentityRows();
std::span<SysfuncRecord> ActorPlacementRows();
std::span<SysfuncRecord> ActorScaleRows();
std::span<SysfuncRecord> ActorSkeletonRows();
std::span<SysfuncRecord> ActorJointRows();
std::span<SysfuncRecord> ActorWalkRows();
std::span<SysfuncRecord> ActorSoundRows();
std::span<SysfuncRecord> ActorPackageRows();
std::span<SysfuncRecord> ActorTextureRows();
std::span<SysfuncRecord> ActorProgramRows();
std::span<SysfuncRecord> ActorPostureRows();
std::span<SysfuncRecord> ActorPostureSetRows();
std::span<SysfuncRecord> ActorTunableRows();
std::span<SysfuncRecord> ActorRoutineRows();
std::span<SysfuncRecord> ActorPostureSourceRows();

// What ExtractActor does once its paths passed the guards: the package's storages JPG (with
// bJpg), OUT, BMP, SND, SPR and SRF (with bSrfUni), each stream into strPath + its name (with
// the storage's extension when it has no "."), and with bSrfUni the root's "UNI" into strPath +
// the base name of strFile + ".Uni". A stream name that could leave the folder is a failed copy.
// False at the first missing storage or failed copy; problem 887 when the package cannot be
// opened.
struct CActorExtract {
    std::filesystem::path source;  // the package's host path
    std::string strFile;           // the package as the script named it
    std::string strPath;           // the target folder as the script named it, ending in "\\"
    bool bSrfUni = false;
    bool bJpg = false;
    bool bOverWriteCheck = true;
};
bool ExtractActorPackage(const CActorExtract& request);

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
