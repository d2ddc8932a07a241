#pragma once

// The reassembly buffers of records sent in pieces (MG_BEGIN_CI, then numbered MG_CI pieces):
// one buffer per sender address, filled piece by piece in order and taken out as a copy once
// complete. A piece out of order or too long drops the sender's buffer. Main thread only;
// failures are traced to the debug log.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The largest record a sender may announce.
inline constexpr int32_t kMaxCIRecord = 100000;

// 1: a new empty buffer for the sender (any earlier one dropped); 0 for a size outside
// 1 … 100000. The number of pieces is not used.
int CrCI(uint32_t dwSender, int32_t nTotal, int32_t nPieces);
// 1 appended; 0 without a buffer, or (dropping the buffer) out of order or beyond its size.
int AddCI(uint32_t dwSender, int32_t nSequence, std::span<const uint8_t> bytes);
// A copy of the complete record; none without a buffer or while pieces are missing. The
// buffer stays in every case.
std::optional<std::vector<uint8_t>> GetCI(uint32_t dwSender);
int DelCI(uint32_t dwSender);
int FreeAllCI();
