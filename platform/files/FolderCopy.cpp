/*
 * Fills the gaps of one folder tree with plain files from another. CopyMissingFiles walks the
 * source and hands each file to CopyOne, which copies it into a part file and renames that into
 * place. Both add to one result: a file that fails is noted and the walk goes on, while an error
 * of the walk itself ends it.
 */
#include "platform/files/FolderCopy.h"

#include <system_error>

#include "platform/files/File.h"
#include "platform/files/TempFile.h"
#include "platform/process/LastError.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// RenameFile's answer when the target is there already.
constexpr uint32_t kTargetExists = 183;
constexpr char kCopyPrefix[] = ".copy-";
constexpr char kCopySuffix[] = ".part";

// The link itself is examined, so a dangling link counts as present. So does a path whose status
// cannot be read, as only a clear "not found" lets a copy start.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::string Failure(const fs::path& path, const std::string& strReason) {
    return path.string() + ": " + strReason;
}

void CopyOne(const fs::path& source, const fs::path& target, CFolderCopyResult& result) {
    if (Exists(target)) {
        ++result.nKept;
        return;
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        result.failures.push_back(Failure(target.parent_path(), ec.message()));
        return;
    }
    uint32_t nError = 0;
    // The part file goes into the target's own folder, so the rename need not cross file systems.
    const fs::path part = CreateWriterFile(target.parent_path(), kCopyPrefix, kCopySuffix, &nError);
    if (part.empty()) {
        result.failures.push_back(Failure(target, SystemErrorText(nError)));
        return;
    }
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        // The message is taken before the removal, which overwrites ec.
        result.failures.push_back(Failure(target, ec.message()));
        fs::remove(part, ec);
        return;
    }
    nError = RenameFile(part.string(), target.string(), false);
    if (nError == 0) {
        ++result.nCopied;
        return;
    }
    fs::remove(part, ec);
    // Someone made the file meanwhile: theirs stays.
    if (nError == kTargetExists)
        ++result.nKept;
    else
        result.failures.push_back(Failure(target, SystemErrorText(nError)));
}

}  // namespace

CFolderCopyResult CopyMissingFiles(const fs::path& from, const fs::path& to) {
    CFolderCopyResult result;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        result.failures.push_back(Failure(from, "no such folder"));
        return result;
    }
    // The iterator never yields its own root, so the top folder is swept here and the sub-folders
    // in the loop.
    RemoveStaleWriterFiles(to, kCopyPrefix, kCopySuffix);
    fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec) break;
        // What a copy cut short by the end of its process left beside its place.
        if (type == fs::file_type::directory)
            RemoveStaleWriterFiles(to / it->path().lexically_relative(from), kCopyPrefix,
                                   kCopySuffix);
        if (type != fs::file_type::regular) continue;
        // The path below from is kept: from/a/b.txt goes to to/a/b.txt.
        CopyOne(it->path(), to / it->path().lexically_relative(from), result);
    }
    if (ec) result.failures.push_back(Failure(from, ec.message()));
    return result;
}

}  // namespace platform
