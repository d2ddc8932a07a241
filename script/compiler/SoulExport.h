#pragma once

// The export of an actor package asks the package's soul class for its files: class "Soul" +
// suffix, its Init, then its Export with the package's source stream as a STREAM handle.
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"

// The class name is "Soul" and the suffix in 64 bytes: a longer suffix names no class.
inline constexpr size_t kMaxSoulSuffix = 59;

// Runs the soul's Export on the calling thread and takes the names it returns: NIL none; an
// ARRAY of STRINGs the sound files; an ARRAY of two ARRAYs the sound files and the item files
// (NILs among the items skipped). 1 success; 0 when the class or a method is missing, the call
// did not finish, or the result has another shape (the lists then stay as they were).
int CreateSoulInstance(const std::string& strSuffix, std::shared_ptr<platform::CStream> pStream,
                       std::vector<std::string>& sounds, std::vector<std::string>& items);
