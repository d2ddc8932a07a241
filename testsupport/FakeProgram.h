#pragma once

// A stand-in for a program that the code under test starts: a shell script in a folder of its
// own that writes each argument it got on a line of its own, and its working folder, into files
// beside it. Its folder goes first on PATH for the life of the object.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

namespace testsupport {

class CFakeProgram {
public:
    // Each name becomes a program of the same script.
    explicit CFakeProgram(const std::vector<std::string>& names);
    ~CFakeProgram();
    CFakeProgram(const CFakeProgram&) = delete;
    CFakeProgram& operator=(const CFakeProgram&) = delete;

    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    // The arguments the program of that name got once it has run (waits up to 10 s), else
    // nullopt. Forgets them, so that the next run can be awaited.
    std::optional<std::vector<std::string>> TakeArgs(const std::string& strName);
    // The working folder of its last run (after TakeArgs).
    std::string LastWorkFolder(const std::string& strName) const;

private:
    CTempFolder m_folder{"fakebin"};
    std::string m_strOldPath;
};

// Waits up to 10 s for a file to appear.
bool WaitForFile(const std::filesystem::path& file);

}  // namespace testsupport
