/*
 * Moves, copies, deletes and renames files and folders for a script and reports failures as system
 * error codes. A delete goes straight to Delete; the other operations pass through two phases,
 * PlanTransfer, which turns the sources into source and target pairs, and Transfer, which carries
 * the pairs out in order. Planning must finish first, because it can still fail or raise a script
 * error while the disk is unchanged. Once work has begun there is no rollback: an error stops the
 * loop and leaves the earlier entries done.
 */
#include "script/sysfuncs/host/ShellFileOperation.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "platform/files/FolderList.h"
#include "platform/process/LastError.h"
#include "platform/text/Text1252.h"
#include "platform/files/Trash.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kErrorAlreadyExists = 183;
constexpr size_t kQuestionRoom = 600;

// One entry to handle: the source, and the target (empty for a delete).
struct CStep {
    fs::path m_source;
    fs::path m_target;
};

uint32_t ErrorOf(const std::error_code& ec) {
    // A failure that carries no code is reported as EIO, since 0 means success to the callers.
    return platform::SystemErrorFromErrno(ec.value() ? ec.value() : EIO);
}

bool HasWildcard(const fs::path& path) {
    return path.filename().string().find_first_of("*?") != std::string::npos;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    // The link itself is examined, so a dangling link still occupies its name and counts as a
    // collision.
    return fs::exists(fs::symlink_status(path, ec));
}

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// The entries a source names: itself, or what its wildcard matches (folders left out when only
// files are wanted). A missing source without a wildcard is file-not-found.
uint32_t Expand(const CShellName& source, bool bFilesOnly, std::vector<fs::path>& out) {
    // A source named outright is taken even when it is a folder and bFilesOnly is set; the filter
    // applies to wildcard matches alone.
    if (!HasWildcard(source.m_path)) {
        if (!Exists(source.m_path)) return platform::SystemErrorFromErrno(ENOENT);
        out.push_back(source.m_path);
        return 0;
    }
    std::string strPattern = platform::Utf8ToAnsi(source.m_path.filename().string());
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(source.m_path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!platform::MatchFileName(strPattern,
                                     platform::Utf8ToAnsi(it->path().filename().string())))
            continue;
        if (bFilesOnly && IsFolder(it->path())) continue;
        found.push_back(it->path());
    }
    if (ec) return ErrorOf(ec);
    // Directory order is arbitrary; sorting makes the order of the steps, and so of the questions
    // and of a partial failure, repeatable. A pattern without a match adds nothing and still
    // succeeds.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return 0;
}

// The target of an entry inside a destination folder; its name passes the write guard as the
// script would have written it.
fs::path TargetInFolder(const CShellName& dest, const fs::path& entry) {
    // Built from the script's text and not from the host path, because the guard takes script
    // names: "out" and a.txt become "out\a.txt".
    std::string strText = dest.m_strText;
    if (!strText.empty() && strText.back() != '\\' && strText.back() != '/') strText += '\\';
    strText += platform::Utf8ToAnsi(entry.filename().string());
    return CheckWriteAccess(strText.c_str());
}

// "name (2).ext", "name (3).ext" ...: the first that is free.
fs::path FreeName(const fs::path& target) {
    std::string strStem = target.stem().string(), strExt = target.extension().string();
    // A folder has no extension to keep apart: file a.txt becomes "a (2).txt", but folder v1.2
    // becomes "v1.2 (2)".
    if (IsFolder(target)) {
        strStem = target.filename().string();
        strExt.clear();
    }
    for (int n = 2;; ++n) {
        fs::path candidate =
            target.parent_path() / (strStem + " (" + std::to_string(n) + ")" + strExt);
        if (!Exists(candidate)) return candidate;
    }
}

bool Ask(const char* pszFormat, const std::string& strName) {
    char text[kQuestionRoom];
    BufPrintFL(text, sizeof text, pszFormat, strName.c_str());
    return QuestionBox(text) == IDYES;
}

// Copies drop every execute permission: a script must not make a program by copying one.
void DropExecuteBits(const fs::path& path) {
    std::error_code ec;
    constexpr fs::perms kExecute =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Folders keep their execute bits, which there mean the right to enter, and links are left
    // alone so that no file outside the copy changes.
    auto drop = [&](const fs::path& file) {
        if (fs::is_regular_file(fs::symlink_status(file, ec)))
            fs::permissions(file, kExecute, fs::perm_options::remove | fs::perm_options::nofollow,
                            ec);
    };
    drop(path);
    if (!IsFolder(path)) return;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        drop(it->path());
}

uint32_t Copy(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::copy(source, target,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::overwrite_existing,
             ec);
    if (ec) return ErrorOf(ec);
    DropExecuteBits(target);
    return 0;
}

uint32_t Move(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::rename(source, target, ec);
    // Another file system, or a folder into a folder that is there: copied, then removed.
    if (ec && (ec.value() == EXDEV || ec.value() == ENOTEMPTY || ec.value() == EEXIST)) {
        ec.clear();
        fs::copy(source, target,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                     fs::copy_options::overwrite_existing,
                 ec);
        // The source goes only after the whole copy has succeeded, so a failed copy leaves it in
        // place.
        if (!ec) fs::remove_all(source, ec);
    }
    return ec ? ErrorOf(ec) : 0;
}

// The steps of a move, copy or rename. Targets are found (and guarded) before any is touched.
uint32_t PlanTransfer(const CShellFileOperation& op, std::vector<CStep>& steps) {
    bool bMulti = op.m_nFlags & kShellMultiDestFiles;
    bool bFilesOnly = op.m_nFlags & kShellFilesOnly;
    // Multi pairs each source with its own target; otherwise all share the first target, which a
    // rename can give to one source only.
    if (op.m_targets.empty() || (bMulti && op.m_targets.size() != op.m_sources.size()) ||
        (op.m_nOperation == kShellRename && !bMulti && op.m_sources.size() != 1))
        return platform::SystemErrorFromErrno(EINVAL);
    for (size_t i = 0; i < op.m_sources.size(); ++i) {
        const CShellName& dest = op.m_targets[bMulti ? i : 0];
        std::vector<fs::path> entries;
        if (uint32_t nError = Expand(op.m_sources[i], bFilesOnly, entries)) return nError;
        // A wildcard, or several sources on one target, means a folder even when it is not there
        // yet: *.txt to "new" plans new\a.txt, and Transfer creates the folder.
        bool bOne = !HasWildcard(op.m_sources[i].m_path) && (bMulti || op.m_sources.size() == 1);
        for (const fs::path& entry : entries) {
            // A rename names the new entry itself; so does a single source whose destination is
            // no folder. Otherwise the destination is the folder that takes the entries.
            bool bIntoFolder = op.m_nOperation != kShellRename && (!bOne || IsFolder(dest.m_path));
            steps.push_back({entry, bIntoFolder ? TargetInFolder(dest, entry) : dest.m_path});
        }
    }
    return 0;
}

uint32_t Transfer(const CShellFileOperation& op, const std::vector<CStep>& steps) {
    bool bAsk = !(op.m_nFlags & (kShellNoConfirmation | kShellSilent));
    // Set only by a declined question, not by an error. The other entries are still handled, and
    // the decline then outranks a later error in the result.
    uint32_t nFirst = 0;
    for (const CStep& step : steps) {
        fs::path target = step.m_target;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // Source and target may be one entry, as in a rename that changes only the case on a
        // case-insensitive volume; that is no collision.
        if (Exists(target) && !fs::equivalent(step.m_source, target, ec)) {
            if (op.m_nFlags & kShellRenameOnCollision) {
                target = FreeName(target);
            } else if (op.m_nOperation == kShellRename ||
                       IsFolder(target) != IsFolder(step.m_source)) {
                // A rename does not overwrite, and a file and a folder do not replace each other;
                // only a like-for-like replacement reaches the question.
                return nFirst ? nFirst : kErrorAlreadyExists;
            } else if (bAsk && !Ask("Replace '%s'?", platform::Utf8ToAnsi(target.string()))) {
                if (!nFirst) nFirst = kShellCancelled;
                continue;
            }
        }
        uint32_t nError = 0;
        if (op.m_nOperation == kShellCopy) {
            nError = Copy(step.m_source, target);
        } else if (op.m_nOperation == kShellMove) {
            nError = Move(step.m_source, target);
        } else {
            // There is no fallback to copying as in Move, so a rename across file systems fails.
            fs::rename(step.m_source, target, ec);
            nError = ec ? ErrorOf(ec) : 0;
        }
        if (nError) return nFirst ? nFirst : nError;
    }
    return nFirst;
}

uint32_t Delete(const CShellFileOperation& op) {
    // All sources are expanded first, so one missing source stops the delete before anything is
    // gone, and the question can state the full count.
    std::vector<fs::path> entries;
    for (const CShellName& source : op.m_sources)
        if (uint32_t nError = Expand(source, op.m_nFlags & kShellFilesOnly, entries)) return nError;
    if (entries.empty()) return 0;
    if (!(op.m_nFlags & (kShellNoConfirmation | kShellSilent))) {
        bool bYes = entries.size() == 1
                        ? Ask("Delete '%s'?", platform::Utf8ToAnsi(entries[0].string()))
                        : Ask("Delete these %s items?", std::to_string(entries.size()));
        if (!bYes) return kShellCancelled;
    }
    for (const fs::path& entry : entries) {
        if (op.m_nFlags & kShellAllowUndo) {
            // A failure of the trash ends the delete with its error; the entry is not removed for
            // good instead.
            if (uint32_t nError = platform::MoveToTrash(entry)) return nError;
            continue;
        }
        std::error_code ec;
        // Takes a folder with its contents, but of a link only the link.
        fs::remove_all(entry, ec);
        if (ec) return ErrorOf(ec);
    }
    return 0;
}

}  // namespace

uint32_t RunShellFileOperation(const CShellFileOperation& op) {
    switch (op.m_nOperation) {
        case kShellDelete:
            return Delete(op);
        case kShellMove:
        case kShellCopy:
        case kShellRename: {
            std::vector<CStep> steps;
            if (uint32_t nError = PlanTransfer(op, steps)) return nError;
            return Transfer(op, steps);
        }
        default:
            return platform::SystemErrorFromErrno(EINVAL);
    }
}
