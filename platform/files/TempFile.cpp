#include "platform/files/TempFile.h"

#include <fcntl.h>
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
    std::string strTemplate = (folder / std::string(prefix)).string();
    strTemplate += "XXXXXX";
    strTemplate += suffix;
    int fd = mkstemps(strTemplate.data(), int(suffix.size()));
    if (fd < 0) {
        if (pnError) *pnError = SystemErrorFromErrno(errno);
        return {};
    }
    close(fd);
    if (pnError) *pnError = 0;
    return strTemplate;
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

uint32_t SetFileTimes(const fs::path& file, uint64_t nFileTime) {
    struct timespec times[2];
    times[0].tv_sec = time_t(FileTimeToUnix(nFileTime));
    times[0].tv_nsec = long(nFileTime % kFileTicksPerSecond) * 100;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return SystemErrorFromErrno(errno);
    return 0;
}

}  // namespace platform
