/*
 * Puts shell scripts under chosen names into a temporary folder at the front of PATH, so that a
 * program started by name resolves to the script. A run leaves its results beside the script,
 * where the readers collect them by polling. PATH belongs to the whole process, so objects that
 * overlap must end in reverse order.
 */
#include "testsupport/FakeProgram.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Writes to a temporary name and renames, so that a reader never sees half a list.
constexpr char kScript[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/$(basename \"$0\")\"\n"
    "pwd > \"$out.pwd\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out.args\"\n";

}  // namespace

CFakeProgram::CFakeProgram(const std::vector<std::string>& names) {
    for (const std::string& strName : names) {
        fs::path program = m_folder.Write(strName, kScript);
        // Replaces the mode with 0700, since a PATH lookup runs only executable files.
        fs::permissions(program, fs::perms::owner_all);
    }
    const char* pszPath = getenv("PATH");
    m_strOldPath = pszPath ? pszPath : "";
    setenv("PATH", (m_folder.Path().string() + ":" + m_strOldPath).c_str(), 1);
}

CFakeProgram::~CFakeProgram() { setenv("PATH", m_strOldPath.c_str(), 1); }

std::optional<std::vector<std::string>> CFakeProgram::TakeArgs(const std::string& strName) {
    fs::path file = m_folder.Path() / (strName + ".args");
    // The script renames its list into place last, so a file that exists is complete; a run
    // without arguments yields an empty vector, not nullopt.
    if (!WaitForFile(file)) return std::nullopt;
    std::vector<std::string> args;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) args.push_back(line);
    in.close();
    fs::remove(file);
    return args;
}

std::string CFakeProgram::LastWorkFolder(const std::string& strName) const {
    std::ifstream in(m_folder.Path() / (strName + ".pwd"));
    std::string line;
    std::getline(in, line);
    return line;
}

bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < 1000; ++i) {
        // An error while looking counts as not there yet instead of throwing.
        std::error_code ec;
        if (fs::exists(file, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace testsupport
