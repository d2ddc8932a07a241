/*
 * Turns the text of two /proc files into byte counts. ReadMemoryStatus passes /proc/meminfo to
 * ParseMemInfo for the physical and swap figures, then adds the address-space pair from the
 * process limit and from ParseVmSize. Both parsers go through FindKb, which keeps a missing line
 * apart from a malformed one, so that only the latter rejects the text by itself. The parsers
 * touch no file and work on whatever text they are given.
 */
#include "platform/process/MemoryStatus.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace platform {

namespace {

constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

std::optional<std::string> ReadText(const char* pszPath) {
    std::ifstream in(pszPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The figure of the line "name:  n kB" in bytes; nothing when the line is missing, and false
// when it is there but malformed.
bool FindKb(std::string_view text, std::string_view name, std::optional<uint64_t>& value) {
    value.reset();
    for (size_t nStart = 0; nStart < text.size();) {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        std::string_view line = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        // The name must start the line and be followed at once by the colon, so "Cached" does not
        // match "SwapCached:".
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':')
            continue;
        std::string_view rest = line.substr(name.size() + 1);
        size_t nDigits = rest.find_first_not_of(" \t");
        if (nDigits == std::string_view::npos) return false;
        rest.remove_prefix(nDigits);
        uint64_t n = 0;
        auto [pEnd, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        // The bound keeps the multiplication by 1024 below from wrapping.
        if (ec != std::errc() || n > UINT64_MAX / 1024) return false;
        std::string_view unit(pEnd, size_t(rest.data() + rest.size() - pEnd));
        // Only an exact " kB" or nothing may follow the digits: "16 kB" gives 16384 and "16" gives
        // 16.
        if (unit != " kB" && !unit.empty()) return false;
        value = unit.empty() ? n : n * 1024;
        return true;
    }
    return true;
}

}  // namespace

std::optional<CMemoryStatus> ParseMemInfo(std::string_view text) {
    std::optional<uint64_t> total, available, free, buffers, cached, swapTotal, swapFree;
    if (!FindKb(text, "MemTotal", total) || !FindKb(text, "MemAvailable", available) ||
        !FindKb(text, "MemFree", free) || !FindKb(text, "Buffers", buffers) ||
        !FindKb(text, "Cached", cached) || !FindKb(text, "SwapTotal", swapTotal) ||
        !FindKb(text, "SwapFree", swapFree) || !total)
        return std::nullopt;
    CMemoryStatus status;
    status.m_nTotalPhys = *total;
    uint64_t nAvail = available ? *available
                                : free.value_or(0) + buffers.value_or(0) + cached.value_or(0);
    // The clamp keeps the subtraction for the load from wrapping when the parts add up to more
    // than the total.
    status.m_nAvailPhys = std::min(nAvail, *total);
    status.m_nTotalSwap = swapTotal.value_or(0);
    status.m_nAvailSwap = std::min(swapFree.value_or(0), status.m_nTotalSwap);
    // Adding 0.5 rounds to the nearest percent: 8000 in all with 3000 available is 62.5, which
    // becomes 63. A total of 0 skips the division.
    status.m_nLoadPercent =
        *total ? uint32_t((*total - status.m_nAvailPhys) * 100.0 / double(*total) + 0.5) : 0;
    return status;
}

std::optional<uint64_t> ParseVmSize(std::string_view text) {
    std::optional<uint64_t> size;
    if (!FindKb(text, "VmSize", size)) return std::nullopt;
    return size;
}

std::optional<CMemoryStatus> ReadMemoryStatus() {
    std::optional<std::string> meminfo = ReadText("/proc/meminfo");
    if (!meminfo) return std::nullopt;
    std::optional<CMemoryStatus> status = ParseMemInfo(*meminfo);
    if (!status) return std::nullopt;
    uint64_t nSpace = kUserAddressSpace;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        nSpace = std::min<uint64_t>(nSpace, limit.rlim_cur);
    status->m_nTotalVirtual = nSpace;
    std::optional<std::string> self = ReadText("/proc/self/status");
    std::optional<uint64_t> mapped = self ? ParseVmSize(*self) : std::nullopt;
    // An unknown size, or one that reaches the limit, gives 0 rather than a wrapped difference.
    status->m_nAvailVirtual = mapped && *mapped < nSpace ? nSpace - *mapped : 0;
    return status;
}

}  // namespace platform
