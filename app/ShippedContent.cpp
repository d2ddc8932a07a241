/*
 * Finds the data folder and fills the base folder from it, one entry of kShippedFolders at a time.
 * Copy failures go to the debug log, so the caller gets no result to test.
 */
#include "app/ShippedContent.h"

#include <system_error>

#include "base/errors/LogFile.h"
#include "platform/files/FolderCopy.h"
#include "platform/files/Path.h"

namespace fs = std::filesystem;

fs::path ShippedDataFolder() {
    const fs::path program = platform::ProgramFile();
    std::error_code ec;
    if (!program.empty()) {
        fs::path beside = program.parent_path() / "data";
        if (fs::is_directory(beside, ec)) return beside;
    }
    // Returned without a check; CopyShippedContent tests the folder itself.
    return fs::path(TESS_DATA_DIR);
}

void CopyShippedContent(const fs::path& shipped) {
    std::error_code ec;
    if (!fs::is_directory(shipped, ec)) {
        DebugLogF("F Shipped content: no folder %s\n", shipped.string().c_str());
        return;
    }
    const fs::path base = platform::BaseFolder();
    for (const CShippedFolder& folder : kShippedFolders) {
        // A folder the data lacks (no pages yet) is nothing to copy.
        if (!fs::exists(shipped / folder.pszName, ec)) continue;
        // The status of the link itself is asked for, so a dangling link of that name counts as
        // present and the folder is not seeded. A status that cannot be read skips it as well.
        if (folder.bOnlyIntoNewFolder &&
            fs::symlink_status(base / folder.pszName, ec).type() != fs::file_type::not_found)
            continue;
        const platform::CFolderCopyResult result =
            platform::CopyMissingFiles(shipped / folder.pszName, base / folder.pszName);
        for (const std::string& strFailure : result.failures)
            DebugLogF("F Shipped content: %s\n", strFailure.c_str());
    }
}
