/*
 * Turns Windows-style 1252 paths into host paths by asking the file system, component by
 * component, which entry each one means, and works out the base, home and desktop folders.
 * HostPath and ResolveUnder both split their path, keep a stack of resolved steps and call
 * MatchEntry as long as the parent exists; ResolveUnder also refuses whatever leads outside its
 * folder. MatchEntry keeps names found by a folder scan in a program-wide cache. That cache and
 * the base folder override each have their own mutex.
 */
#include "platform/files/Path.h"
#include "platform/files/PlainFile.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/Text1252.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

std::mutex g_baseMutex;
fs::path g_baseOverride;  // guarded by g_baseMutex

std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

fs::path HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    long nSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fallback size. The strings of
    // `entry` lie in this buffer, so it must live until pw_dir has been copied into the returned
    // path.
    std::vector<char> buf(nSize > 0 ? size_t(nSize) : 16384);
    passwd entry{};
    passwd* pFound = nullptr;
    // A user without a password entry is no error: the call returns 0 and leaves pFound null, so
    // both are tested.
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &pFound) == 0 && pFound &&
        pFound->pw_dir && *pFound->pw_dir)
        return pFound->pw_dir;
    // Last resort; with the error code the call yields an empty path instead of throwing.
    std::error_code ec;
    return fs::current_path(ec);
}

bool HasDrivePrefix(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a Windows-style path; empty ones (doubled separators) drop out.
std::vector<std::string_view> SplitComponents(std::string_view path) {
    // The parts are views into the caller's text, which must outlive them. "a\b//c" gives "a", "b"
    // and "c".
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) ++j;
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Uses the status of the entry itself, so a dangling link counts as existing. *pStatus is written
// even when the answer is false.
bool EntryExists(const fs::path& path, fs::file_status* pStatus = nullptr) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (pStatus) *pStatus = status;
    return !ec && fs::exists(status);
}

// Names matched without regard to case, by folder and the 1252 lower-case form of the name.
// Only names whose spelling differed are kept: an exact spelling is found by one lstat anyway.
class CMatchCache {
public:
    std::optional<std::string> Find(const std::string& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapNames.find(key);
        if (it == m_mapNames.end()) return std::nullopt;
        return it->second;
    }
    void Store(const std::string& key, const std::string& strName) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapNames[key] = strName;
    }
    void Forget(const std::string& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapNames.erase(key);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_mapNames;  // guarded by m_mutex
};

CMatchCache& MatchCache() {
    static CMatchCache cache;
    return cache;
}

// The host name (UTF-8) of the entry of `parent` that the 1252 `name` means, if there is one.
// Several entries that differ only in case: the exact spelling, else the first in byte order.
// Host names that are not exact 1252 text match only their exact spelling.
std::optional<std::string> MatchEntry(const fs::path& parent, std::string_view name,
                                      fs::file_status* pStatus = nullptr) {
    std::string strExact = AnsiToUtf8(name);
    // The exact spelling is tried before the cache, so an entry of that spelling created later
    // wins over a remembered one.
    if (EntryExists(parent / strExact, pStatus)) return strExact;

    // A host path cannot contain NUL, so it parts folder and name without ambiguity: "/a" with
    // "bc" and "/ab" with "c" stay different keys.
    std::string key = parent.native();
    key += '\0';
    for (char c : name) key += char(AnsiLower(uint8_t(c)));
    if (std::optional<std::string> cached = MatchCache().Find(key)) {
        // The remembered entry may have been renamed or deleted since, so it is looked at again; a
        // stale one is dropped and the folder is scanned afresh.
        if (EntryExists(parent / *cached, pStatus)) return cached;
        MatchCache().Forget(key);
    }

    std::optional<std::string> best;
    std::error_code ec;
    // A missing or unreadable folder sets ec, which ends the loop without an exception and leaves
    // no match.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        std::string strEntry = it->path().filename().native();
        bool bExact = false;
        std::string strAnsi = Utf8ToAnsi(strEntry, &bExact);
        if (!bExact || AnsiCompareNoCase(strAnsi, name) != 0) continue;
        // A folder lists its entries in no fixed order, so the smallest name is taken to get the
        // same answer each time: for "foo.txt", "FOO.txt" wins over "Foo.txt" because 'O' sorts
        // before 'o'.
        if (!best || strEntry < *best) best = std::move(strEntry);
    }
    if (best) {
        MatchCache().Store(key, *best);
        // The failed look-ups above left their own result in *pStatus; this replaces it with the
        // status of the entry found.
        if (pStatus) EntryExists(parent / *best, pStatus);
    }
    return best;
}

// One resolved component: its host name and whether it exists.
struct CStep {
    std::string strName;
    // Also false for whatever follows a missing component, so the existing steps always form an
    // unbroken run from the start.
    bool bExists;
};

fs::path Join(fs::path root, const std::vector<CStep>& steps) {
    for (const CStep& step : steps) root /= step.strName;
    return root;
}

// Compares text, so both paths must be canonical, and realFolder must not be empty. A shared
// prefix is not enough: "/data/resold" begins with "/data/res", but the next character is 'o' and
// not '/', so it lies outside. A folder that ends in '/' is the root.
bool IsInside(const fs::path& real, const fs::path& realFolder) {
    const std::string& r = real.native();
    const std::string& f = realFolder.native();
    if (r.size() < f.size() || r.compare(0, f.size(), f) != 0) return false;
    return r.size() == f.size() || f.back() == '/' || r[f.size()] == '/';
}

}  // namespace

// The lock covers only the override; the environment is read anew on each call.
fs::path BaseFolder() {
    {
        std::lock_guard<std::mutex> lock(g_baseMutex);
        if (!g_baseOverride.empty()) return g_baseOverride;
    }
    std::string home = Env("TESSARAND_HOME");
    if (!home.empty()) return home;
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    fs::path data = Env("XDG_DATA_HOME");
    if (data.is_absolute()) return data / "tessarand";
    return HomeFolder() / ".local" / "share" / "tessarand";
}

void SetBaseFolder(const fs::path& folder) {
    std::lock_guard<std::mutex> lock(g_baseMutex);
    g_baseOverride = folder;
}

fs::path UserDesktopFolder() {
    const fs::path home = HomeFolder();
    fs::path config = Env("XDG_CONFIG_HOME");
    if (!config.is_absolute()) config = home / ".config";
    fs::path desktop = home / "Desktop";
    std::ifstream dirs(config / "user-dirs.dirs");
    // A missing file just skips the loop and leaves the default. If several lines name the folder,
    // the last usable one counts.
    for (std::string strLine; std::getline(dirs, strLine);) {
        constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
        if (!strLine.starts_with(kKey) || !strLine.ends_with('"')) continue;
        // The text between the quotes: "$HOME/Work" has its first six characters cut below and
        // leaves "Work". The slash must go too, since appending an absolute path would replace the
        // home folder.
        std::string strValue = strLine.substr(kKey.size(), strLine.size() - kKey.size() - 1);
        // The file's own form: an absolute path or one relative to $HOME; nothing else expands.
        if (strValue.starts_with("$HOME/"))
            desktop = home / strValue.substr(6);
        else if (strValue.starts_with("/"))
            desktop = strValue;
    }
    std::error_code ec;
    return fs::is_directory(desktop, ec) ? desktop : fs::path();
}

fs::path ProgramFile() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program;
}

fs::path HostPath(std::string_view winPath) {
    winPath = winPath.substr(0, winPath.find('\0'));
    fs::path root;
    if (!winPath.empty() && winPath[0] == '/') {
        root = "/";
    } else {
        // The test for '/' came first, so "c:/x" ends up under the base folder although "/x"
        // remains after the cut. "c:x" and "c:\x" mean the same here, as empty components drop
        // out.
        if (HasDrivePrefix(winPath)) winPath.remove_prefix(2);
        root = BaseFolder();
    }
    std::vector<CStep> steps;
    for (std::string_view component : SplitComponents(winPath)) {
        if (component == ".") continue;
        if (component == "..") {
            // Works on the spelling: after a link, ".." leads back to the folder that holds the
            // link, not to the parent of its target.
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        // Nothing can match below a missing component, so the folder scan is spared and the rest
        // is only converted to UTF-8. This lets a caller name a file that is yet to be created.
        bool bParentExists = steps.empty() || steps.back().bExists;
        std::optional<std::string> match;
        if (bParentExists) match = MatchEntry(Join(root, steps), component);
        steps.push_back(match ? CStep{*match, true} : CStep{AnsiToUtf8(component), false});
    }
    return Join(root, steps);
}

std::optional<fs::path> MatchInFolder(const fs::path& folder, std::string_view name) {
    std::optional<std::string> match = MatchEntry(folder, name);
    if (!match) return std::nullopt;
    return folder / *match;
}

std::optional<fs::path> MatchFileInFolder(const fs::path& folder, std::string_view name) {
    fs::file_status status;
    std::optional<std::string> match = MatchEntry(folder, name, &status);
    if (!match) return std::nullopt;
    fs::path path = folder / *match;
    // Stays clear unless a link is followed, so the test below serves both cases. A dangling link
    // gives no regular file and therefore nothing.
    std::error_code ec;
    // The lstat of the match tells a plain file at once; only a link needs another look.
    if (fs::is_symlink(status)) status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return std::nullopt;
    return path;
}

std::optional<fs::path> ResolveUnder(const fs::path& folder, std::string_view untrusted) {
    if (untrusted.empty() || untrusted.find('\0') != std::string_view::npos) return std::nullopt;
    if (IsSeparator(untrusted[0]) || HasDrivePrefix(untrusted)) return std::nullopt;

    std::error_code ec;
    std::optional<fs::path> realFolder;
    // Whether an existing entry really lies inside the folder, symlinks followed.
    auto resolvesInside = [&](const fs::path& path) {
        // The real folder is worked out once, at the first need. Failure is kept as an empty path,
        // which refuses every entry tested afterwards.
        if (!realFolder) {
            realFolder = fs::canonical(folder, ec);
            if (ec) realFolder = fs::path();
        }
        if (realFolder->empty()) return false;
        fs::path real = fs::canonical(path, ec);
        return !ec && IsInside(real, *realFolder);
    };

    std::vector<CStep> steps;
    for (std::string_view component : SplitComponents(untrusted)) {
        if (component == ".") continue;
        if (component == "..") {
            // Refused at once, even if later components would lead back in: "..\a" fails, while
            // "a\..\b" gives "b".
            if (steps.empty()) return std::nullopt;
            steps.pop_back();
            continue;
        }
        bool bParentExists = steps.empty() || steps.back().bExists;
        std::optional<std::string> match;
        if (bParentExists) match = MatchEntry(Join(folder, steps), component);
        steps.push_back(match ? CStep{*match, true} : CStep{AnsiToUtf8(component), false});
        if (!match) continue;
        // A link is judged by where it leads, a dangling one included (creating through it
        // would create its target).
        fs::file_status status;
        // Tested here and not only at the end, because in "link\..\x" the link has left the stack
        // by then.
        fs::path here = Join(folder, steps);
        if (EntryExists(here, &status) && fs::is_symlink(status) && !resolvesInside(here))
            return std::nullopt;
    }

    // Resolves the deepest existing path with its links followed, which the walk did only for
    // links themselves. If no step exists there is nothing to resolve, and the path is returned as
    // spelled.
    size_t nExisting = 0;
    while (nExisting < steps.size() && steps[nExisting].bExists) ++nExisting;
    if (nExisting > 0) {
        std::vector<CStep> existing(steps.begin(), steps.begin() + long(nExisting));
        if (!resolvesInside(Join(folder, existing))) return std::nullopt;
    }
    return Join(folder, steps);
}

bool HasExecuteBit(const fs::path& path) {
    struct stat st {};
    // One bit of owner, group or others is enough; this does not tell whether the current user may
    // run the file.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string FileUrlOf(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // Unsigned, so that bytes from 0x80 up give a table index of 8 to 15 when shifted and not a
    // negative one: the UTF-8 bytes C3 A4 become "%C3%A4".
    for (unsigned char ch : path.string()) {
        // strchr also finds the terminator of its string, so NUL has to be excluded first.
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            (ch != '\0' && std::strchr("-._~/", ch))) {
            out += char(ch);
            continue;
        }
        out += '%';
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
    }
    return out;
}

bool IsPlainLocalFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Links are not followed, so a link to a regular file gives false; so does an entry that
    // cannot be examined.
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

}  // namespace platform
