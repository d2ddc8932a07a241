#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

// The system library (OVSys): the machine values measured at start, the start-up checks that fix
// the base folder, open the trace log and install the fault handlers, and at the very end the
// update of the program file.

// The values the original read from the machine, as they stand on this host.
// The system's version word: fixed to the NT family (5.1, build 2600), high bit clear.
inline constexpr uint32_t kWindowsVersionWord = 0x0A280105;
inline constexpr uint32_t kProcessorPentium = 586;
inline constexpr uint32_t kProcessor486 = 486;
extern std::atomic<uint32_t> WindowsVersion;
extern std::atomic<uint32_t> ProcessorType;
// The copy that memory fills read; it would be cleared without a floating-point unit.
extern std::atomic<uint32_t> ProcessorTypeFill;
// What the script function IsBoundsChecker answers: always 0, since the x87 control-word test
// behind it has no counterpart under SSE arithmetic.
extern std::atomic<uint32_t> BoundsCheckerFlag;

// The runtime's character classes of the 1252 bytes (platform::AnsiCharClass), filled by
// StartupChecks.
extern std::array<uint8_t, 256> LocaleCharClass;

// The running program's file as StartupChecks kept it (read anew before that).
std::filesystem::path ProgramFilePath();

// The module initialiser: the machine values and the tick source, which becomes the low 32 bits
// of the time-stamp counter where reading it works (processor type 586), else the millisecond
// tick (the type drops to 486). Registers SelfUpdate as the program's self-update exit step.
void SysLibInit();

// In this order: the start day of the log stamps; the program file; the base folder from
// Directories\PathName when that names an existing folder, else the host's default, written
// back to the setting (TESSARAND_HOME, when set, wins and nothing is written); the trace log by
// the settings; ErrorMode from Settings\ErrorMode; the fault handlers unless bit 1 of it is
// set; the terminate hook; the character classes.
void StartupChecks();

// Program updates. Whatever delivers a new program "<program>_" beside the program must deliver
// its detached signature "<program>_.sig" too: RSA with SHA-256 made with the release key. The
// public half is built in; Settings\UpdateKeyFile may name another key file (PEM).
enum class EUpdate {
    None,               // no "<program>_"
    Replaced,           // replaced and started
    FolderNotWritable,  // nothing attempted
    NoSignature,
    BadSignature,  // also: a key that cannot be read, a file that cannot be read
    ReplaceFailed,
    StartFailed,  // replaced, but the new program did not start
};
// Checks "<program>_" and, when it is properly signed, gives it the program's mode, renames it
// over the program and starts the new program in the base folder. Anything refused is left
// untouched and traced with the reason as "Update: %s\n".
EUpdate UpdateProgramFile(const std::filesystem::path& program);

// The exit routine, run by ProgramExit in its slot (not from a static destructor: the logs are
// statics of other files, whose order of destruction is not ours): the
// update of the program file (traced as "Update::%d\n" when a new program was there, 1 when it was
// started, else 0), then the terminate hook and the fault handlers are put back and the trace log
// is closed.
void SelfUpdate();
// The module's exit routine: nothing to do.
void SysExitStub();
