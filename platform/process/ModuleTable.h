#pragma once

#include <cstddef>
#include <cstdint>

// The loaded modules and their ELF sections, read once at start-up (and again after a module
// is loaded), so that the crash report can name module, section and offset of an address from
// inside a signal handler: look-ups take no lock, allocate nothing and read no file.
namespace platform {

// Reads the modules and their section headers. Not from a signal handler.
void BuildModuleTable();
// Builds the table when no one has yet.
void EnsureModuleTable();

// The module that holds an address, its section number (1-based, as the section headers
// number them) and the offset within that section. A section's range includes its end
// address. Async-signal-safe; false when the address lies in no section of a known module.
// The path is the module's file, cut to fit; *pszPath is untouched when nothing is found.
bool FindAddressModule(uintptr_t nAddress, char* pszPath, size_t nPathSize, uint32_t& nSection,
                       uint32_t& nOffset);
// The same without a copy: the module's path stays valid until the next build of the table.
const char* FindAddressModule(uintptr_t nAddress, uint32_t& nSection, uint32_t& nOffset);
// Whether the address lies in an executable segment of a known module. Async-signal-safe.
bool IsCodeAddress(uintptr_t nAddress);

}  // namespace platform
