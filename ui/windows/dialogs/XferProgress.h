#pragma once

// The texts of the transfer progress dialog, display-free: the rate, the amounts and the time
// line that the dialog shows for its job.
#include <cstdint>
#include <string>

struct XferJob;

inline constexpr uint32_t kXferProgressTemplate = 526;
inline constexpr uint32_t kStrXferProgressCaption = 1173;
inline constexpr uint32_t kStrXferHeadingIn = 780;
inline constexpr uint32_t kStrXferHeadingOther = 781;
inline constexpr uint32_t kStrXferTime = 784;
inline constexpr uint32_t kStrXferAmounts = 1146;

inline constexpr int kXferBarId = 1313;
inline constexpr int kXferPeerId = 1312;
inline constexpr int kXferFileId = 1176;
inline constexpr int kXferHeadingId = 1311;
inline constexpr int kXferStatusId = 1049;

// The refresh and the message the dialog takes and ignores, as the transfer threads number them.
inline constexpr uint32_t kMsgXferProgressRefresh = 0x465;
inline constexpr uint32_t kMsgXferProgressIgnored = 0x467;

// "%.1f KB/s" of 0.977 / milliseconds per byte; "0.0 KB/s" before the first byte.
std::string XferRateText(double dMsPerByte);
// The label of string 784 and hh:mm:ss of the seconds (0 when not positive).
std::string XferTimeLine(int32_t nSeconds);
// Line 1 (string 1146 with the amounts as unsigned numbers and the rate), "\r\n", line 2.
std::string XferStatusText(uint32_t nDone, uint32_t nTotal, double dMsPerByte, int32_t nSeconds);
// The status text of a job as it stands.
std::string XferJobStatusText(const XferJob& job);
// The heading's string: 780 for an entry with flag 8, else 781.
uint32_t XferHeadingString(int32_t nEntryFlags);
// The job's peer text and file text.
std::string XferPeerText(const XferJob& job);
std::string XferFileText(const XferJob& job);
