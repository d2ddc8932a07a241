#pragma once

// Tests that need another process: a child that may crash, and independent readers of our
// files (compound files, Python's own modules, command-line tools).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Runs f in a child process; its result is the child's exit code, -1 for a crash.
int InChild(const std::function<int()>& f);

// Key pairs and signatures made by the openssl command: a private key (RSA of 2048 bits, or an
// EC key of P-256 when bRsa is false) and its public half, both PEM; a signature as
// `openssl dgst -sha256 -sign` makes it. False when the command failed.
bool OpensslMakeKeyPair(const std::filesystem::path& privateKey,
                        const std::filesystem::path& publicKey, bool bRsa = true);
bool OpensslSign(const std::filesystem::path& privateKey, const std::filesystem::path& file,
                 const std::filesystem::path& signature);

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
