#pragma once

// Containers as a damaged or hostile file would have them: one directory entry made to declare
// other flags and sizes than its bytes have, for the tests of the readers that must not believe
// them.
#include <cstdint>
#include <string>

namespace basetest {

// Rewrites the container at the path with the named entry's flags, size and stored size set;
// the entry's bytes stay as they were. False when the file is no container or has no such entry.
bool TamperStoreEntry(const std::string& strPath, const std::string& strName, uint32_t nFlags,
                      uint32_t nSize, uint32_t nStoredSize);

}  // namespace basetest
