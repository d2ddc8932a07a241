#pragma once

// Tests that need another process: a child that may crash, and independent readers of our
// files (compound files, Python's own modules, command-line tools).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Runs f in a child process; its result is the child's exit code, -1 for a crash.
int InChild(const std::function<int()>& f);

enum class EOlefileForm {
    Summary,  // "R clsid", "D path clsid statebits", "F path size crc32"
    Bytes,    // "D path", "F path hexbytes"
};

// The listing of the file by Python's olefile (testsupport/olefile_list.py), or nullopt when it
// is not installed; "ERROR ..." when it fails or finds a defect.
std::optional<std::string> OlefileListing(const std::string& strPath,
                                          EOlefileForm eForm = EOlefileForm::Summary);

// Runs a shell command; its exit status as pclose gives it (-1 when it cannot start), with
// everything it wrote to its standard output in *pOut.
int CommandOutput(const std::string& strCommand, std::string* pOut);

// What python3 prints for the program text run with args (which hold no single quote), or
// nullopt when python3 is missing or fails.
std::optional<std::string> PythonOutput(const std::string& strProgram,
                                        const std::vector<std::string>& args = {});

}  // namespace testsupport
