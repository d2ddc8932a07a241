#pragma once

// Helpers shared by the compound-file tests.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "testsupport/Subprocess.h"

namespace platform::cfbtest {

constexpr uint32_t kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kRO = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Deterministic bytes that differ from seed to seed.
std::string Pattern(size_t nSize, uint32_t nSeed);
uint32_t Crc32(const std::string& data);
std::string FileBytes(const std::string& strPath);
void CopyFile(const std::string& strFrom, const std::string& strTo);
std::string FixturePath(const std::string& strName);

// Creates (or replaces) a stream and writes the bytes; false on any failure.
bool PutStream(CStorage& stg, const std::string& strName, const std::string& strData);
// The whole stream, or nullopt when it cannot be opened or read.
std::optional<std::string> GetStream(CStorage& stg, const std::string& strName);
std::vector<std::string> Names(CStorage& stg);

// Everything below a storage: "path" -> content for streams, "path/" -> "" for storages.
std::map<std::string, std::string> ReadAll(CStorage& stg);

// Checks the file's bytes directly: every storage's children form a valid red-black tree in
// the format's name order. Returns an empty text or what is wrong.
std::string CheckTreesOnDisk(const std::string& strPath);

// The listing of an independent reader (Python's olefile), or nullopt when it is not
// installed.
using testsupport::OlefileListing;
// The same listing (its summary form) built from what we read ourselves.
std::string ExpectedListing(CStorage& root);

}  // namespace platform::cfbtest
