#pragma once

// What the compiler reads of the system-function records: the registry's lookup, the facts of a
// record and its compile-time folder, installed into the compiler by SyscallInit.
void InstallSysfuncCompilerHooks();
void RemoveSysfuncCompilerHooks();
