#pragma once

// Tests that need another process: a child that may crash, and an independent reader of
// compound files.
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Runs f in a child process; its result is the child's exit code, -1 for a crash.
int InChild(const std::function<int()>& f);

enum class EOlefileForm {
    Summary,  // "R clsid", "D path clsid statebits", "F path size crc32"
    Bytes,    // "D path", "F path hexbytes"
};

// The listing of the file by Python's olefile (testsupport/olefile_list.py), or nullopt when it
// is not installed; "ERROR ..." when it fails or finds a defect.
// What python3 prints for the program text, or nullopt when python3 is missing or fails.
std::optional<std::string> PythonOutput(const std::string& strProgram);

std::optional<std::string> OlefileListing(const std::string& strPath,
                                          EOlefileForm eForm = EOlefileForm::Summary);

}  // namespace testsupport
