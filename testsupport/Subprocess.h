#pragma once

// Tests that need another process: a child that may crash, and an independent reader of
// compound files.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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

}  // namespace testsupport
