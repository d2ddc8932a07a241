/*
 * Builds the texts of the transfer progress dialog from plain numbers or from a job's atomic
 * counters. XferJobStatusText reads the counters one by one and passes them to XferStatusText,
 * which joins the amounts and rate with the time line; each counter is a separate read, so the
 * values may come from slightly different moments.
 */
#include "ui/windows/dialogs/XferProgress.h"

#include <array>

#include "base/text/Format.h"
#include "base/text/ResourceFormat.h"
#include "net/xfer/XferJob.h"
#include "platform/files/ResourcePack.h"

namespace {

constexpr size_t kRateLimit = 128;
constexpr size_t kLine1Limit = 512;
constexpr size_t kLine2Limit = 128;

// The bounded formatter's cut: a text that does not fit ends with ">" and a line feed.
std::string Bounded(const std::string& strText, size_t nSize) {
    // The smaller of the two sizes is used, so a limit above 512 cannot run past the buffer.
    std::array<char, kLine1Limit> buf{};
    BufPrintFN(buf.data(), std::min(nSize, buf.size()), "%s", strText.c_str());
    return buf.data();
}

}  // namespace

std::string XferRateText(double dMsPerByte) {
    // Before the first byte the pace is 0: no rate yet.
    const double dRate = dMsPerByte > 0 ? 0.977 / dMsPerByte : 0.0;
    std::array<char, kRateLimit> buf{};
    BufPrintFN(buf.data(), buf.size(), "%.1f KB/s", dRate);
    return buf.data();
}

std::string XferTimeLine(int32_t nSeconds) {
    const int32_t s = nSeconds > 0 ? nSeconds : 0;
    const std::string strLabel = platform::ResourceString(kStrXferTime).value_or("");
    std::array<char, kLine2Limit> buf{};
    // 3725 seconds give "01:02:05". Hours are not wrapped into days: 360000 seconds give
    // "100:00:00".
    BufPrintFN(buf.data(), buf.size(), "%s %02d:%02d:%02d", strLabel.c_str(), int(s / 3600),
               int(s % 3600 / 60), int(s % 60));
    return buf.data();
}

std::string XferStatusText(uint32_t nDone, uint32_t nTotal, double dMsPerByte, int32_t nSeconds) {
    // The amounts go in as texts: a translated format can take nothing else.
    const std::string strLine1 =
        FormatResourceTexts(kStrXferAmounts, "%s of %s bytes, %s",
                            {std::to_string(nDone), std::to_string(nTotal), XferRateText(dMsPerByte)});
    return Bounded(strLine1, kLine1Limit) + "\r\n" + XferTimeLine(nSeconds);
}

std::string XferJobStatusText(const XferJob& job) {
    return XferStatusText(uint32_t(job.m_nDone.load()), uint32_t(job.m_nTotal.load()),
                          job.m_dPace.load(), job.m_nSecondsLeft.load());
}

// Only the kXferKindIn bit decides; other flags do not matter.
uint32_t XferHeadingString(int32_t nEntryFlags) {
    return (nEntryFlags & kXferKindIn) ? kStrXferHeadingIn : kStrXferHeadingOther;
}

std::string XferPeerText(const XferJob& job) { return job.m_strPeerNick; }
std::string XferFileText(const XferJob& job) { return job.m_strFile; }
