/*
 * Moves entries into the user's home trash. MoveToTrash gets the folder from TrashFilesFolder,
 * claims a name by creating its info record, fills the record in, and only then renames or copies
 * the entry under that name. When the write or the move fails, the record is removed again, which
 * frees the name.
 */
#include "platform/files/Trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/process/LastError.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Relative values are ignored: a relative XDG_DATA_HOME falls through to HOME, and without an
// absolute HOME the answer is empty.
fs::path TrashFolder() {
    const char* pszData = std::getenv("XDG_DATA_HOME");
    if (pszData && *pszData == '/') return fs::path(pszData) / "Trash";
    const char* pszHome = std::getenv("HOME");
    if (!pszHome || *pszHome != '/') return {};
    return fs::path(pszHome) / ".local" / "share" / "Trash";
}

// Percent-encodes the path as the trash records keep it.
std::string EncodedPath(const std::string& strPath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    // Works on bytes, unsigned so that the shift gives 0 to 15: a space becomes %20, and ü, two
    // bytes in UTF-8, becomes %C3%BC.
    for (unsigned char c : strPath) {
        bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (bPlain) {
            strOut += char(c);
        } else {
            strOut += '%';
            strOut += kHex[c >> 4];
            strOut += kHex[c & 15];
        }
    }
    return strOut;
}

// An error code without a number must still read as a failure, so 0 becomes EIO.
uint32_t ErrorOf(const std::error_code& ec) {
    return SystemErrorFromErrno(ec.value() ? ec.value() : EIO);
}

}  // namespace

fs::path TrashFilesFolder() {
    fs::path trash = TrashFolder();
    if (trash.empty()) return {};
    std::error_code ec;
    // The mode is set only on a trash made here; an existing one keeps its own.
    if (!fs::is_directory(trash, ec)) {
        fs::create_directories(trash, ec);
        fs::permissions(trash, fs::perms::owner_all, ec);
    }
    // Each call overwrites ec, so the outcome rests on the two folder checks at the end.
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    return fs::is_directory(trash / "files", ec) && fs::is_directory(trash / "info", ec)
               ? trash / "files"
               : fs::path();
}

uint32_t MoveToTrash(const fs::path& entry) {
    std::error_code ec;
    fs::path absolute = fs::absolute(entry, ec).lexically_normal();
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // entry.
    if (ec || !fs::exists(fs::symlink_status(absolute, ec))) return SystemErrorFromErrno(ENOENT);
    fs::path files = TrashFilesFolder();
    if (files.empty()) return SystemErrorFromErrno(EACCES);
    fs::path info = files.parent_path() / "info";

    // The info record is taken first and exclusively: it reserves the name.
    std::string strStem = absolute.filename().string();
    std::string strName;
    int fd = -1;
    // A taken name gets a number: "a.txt", then "a.txt.2", up to "a.txt.9999". Only EEXIST leads
    // to the next name; another error ends the search.
    for (int n = 1; n < 10000 && fd < 0; ++n) {
        strName = n == 1 ? strStem : strStem + "." + std::to_string(n);
        fd = ::open((info / (strName + ".trashinfo")).c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return SystemErrorFromErrno(errno);
    }
    if (fd < 0) return SystemErrorFromErrno(EEXIST);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string strInfo =
        "[Trash Info]\nPath=" + EncodedPath(absolute.string()) + "\nDeletionDate=" + date + "\n";
    bool bWritten = ::write(fd, strInfo.data(), strInfo.size()) == ssize_t(strInfo.size());
    ::close(fd);
    fs::path infoFile = info / (strName + ".trashinfo");
    if (!bWritten) {
        fs::remove(infoFile, ec);
        return SystemErrorFromErrno(EIO);
    }

    fs::path target = files / strName;
    fs::rename(absolute, target, ec);
    if (ec && ec.value() == EXDEV) {
        // Another file system: copied whole, then the original removed.
        ec.clear();
        // copy_symlinks recreates links instead of copying what they point to.
        fs::copy(absolute, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ec);
        if (!ec) fs::remove_all(absolute, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(target, ignored);
        }
    }
    if (ec) {
        // Converted first, because removing the record overwrites ec.
        uint32_t nError = ErrorOf(ec);
        fs::remove(infoFile, ec);
        return nError;
    }
    return 0;
}

}  // namespace platform
