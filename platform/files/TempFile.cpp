/*
 * Makes temporary files and folders under fresh names, clears away writer files whose process has
 * ended, and sets file times. CreateWriterFile puts the process id into the name and
 * RemoveStaleWriterFiles reads it back, so both must keep the same layout of prefix, id and dot.
 * Failures reach the caller as system error codes converted from errno, and the functions that
 * take pnError set it to 0 on success.
 */
#include "platform/files/TempFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/FindData.h"
#include "platform/process/LastError.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
constexpr uint64_t kFileTicksPerSecond = 10'000'000;
}

fs::path TempFolder() {
    const char* pszTmp = getenv("TMPDIR");
    std::error_code ec;
    if (pszTmp && *pszTmp && fs::is_directory(pszTmp, ec)) return pszTmp;
    return "/tmp";
}

fs::path CreateUniqueFile(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                          uint32_t* pnError) {
    // mkstemps replaces the six X in place, so the string must be writable, and it finds them by
    // the length of the suffix behind them.
    std::string strTemplate = (folder / std::string(prefix)).string();
    strTemplate += "XXXXXX";
    strTemplate += suffix;
    int fd = mkstemps(strTemplate.data(), int(suffix.size()));
    if (fd < 0) {
        if (pnError) *pnError = SystemErrorFromErrno(errno);
        return {};
    }
    // Only the name is wanted; the empty file stays on disk and keeps it taken.
    close(fd);
    if (pnError) *pnError = 0;
    return strTemplate;
}

fs::path CreateWriterFile(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                          uint32_t* pnError) {
    std::string strPrefix(prefix);
    strPrefix += std::to_string(getpid()) + ".";
    return CreateUniqueFile(folder, strPrefix, suffix, pnError);
}

size_t RemoveStaleWriterFiles(const fs::path& folder, std::string_view prefix,
                              std::string_view suffix) {
    size_t nRemoved = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string strName = it->path().filename().string();
        // The name must be longer than both parts together, or prefix and suffix could match the
        // same characters.
        if (strName.size() <= prefix.size() + suffix.size() || !strName.starts_with(prefix) ||
            !strName.ends_with(suffix))
            continue;
        std::string_view rest = std::string_view(strName).substr(prefix.size());
        size_t nDot = rest.find('.');
        // At most nine digits keep pid below 2^31. With the prefix "db.", the name
        // "db.4321.x7Kq2a.tmp" leaves a rest with its first dot at 4, which gives the id 4321.
        if (nDot == 0 || nDot == std::string_view::npos || nDot > 9) continue;
        pid_t pid = 0;
        bool bDigits = true;
        for (char ch : rest.substr(0, nDot)) {
            if (ch < '0' || ch > '9') bDigits = false;
            else pid = pid * 10 + (ch - '0');
        }
        // EPERM: a process of another user holds the number, so it is alive.
        if (!bDigits || pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ecRemove;
        if (it->is_regular_file(ecRemove) && fs::remove(it->path(), ecRemove)) ++nRemoved;
    }
    return nRemoved;
}

fs::path CreatePrivateFolder(const fs::path& folder, std::string_view prefix, uint32_t* pnError) {
    std::string strTemplate = (folder / std::string(prefix)).string() + "XXXXXX";
    if (!mkdtemp(strTemplate.data())) {
        if (pnError) *pnError = SystemErrorFromErrno(errno);
        return {};
    }
    if (pnError) *pnError = 0;
    return strTemplate;
}

bool EnsurePrivateFolder(const fs::path& folder, uint32_t* pnError) {
    auto fail = [pnError](int nErrno) {
        if (pnError) *pnError = SystemErrorFromErrno(nErrno);
        return false;
    };
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno);
    struct stat st {};
    // mkdir may have met an existing entry, so what stands there is examined. lstat shows a link
    // as a link, where stat would show its target.
    if (lstat(folder.c_str(), &st) != 0) return fail(errno);
    // Another user's folder or a link planted under the name would hand the files to someone else.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return fail(EPERM);
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return fail(errno);
    if (pnError) *pnError = 0;
    return true;
}

uint32_t SetFileTimes(const fs::path& file, uint64_t nFileTime) {
    struct timespec times[2];
    times[0].tv_sec = time_t(FileTimeToUnix(nFileTime));
    // 1601 and 1970 lie a whole number of seconds apart, so the remainder is the same fraction in
    // both counts: 1,234,567 ticks become 123,456,700 ns.
    times[0].tv_nsec = long(nFileTime % kFileTicksPerSecond) * 100;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return SystemErrorFromErrno(errno);
    return 0;
}

}  // namespace platform
