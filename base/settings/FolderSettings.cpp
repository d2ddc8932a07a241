/*
 * Reads and stores folder paths under the "Directories" settings. Reading falls back from the
 * stored text to the caller's default and then to the base folder, and a folder that fails the
 * check is reported in a box. Storing keeps only the drive and folder of a path and does not check
 * that they exist.
 */
#include "base/settings/FolderSettings.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "base/text/Format.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace {

constexpr char kModule[] = "Ovutil";
constexpr int kLineInvalidDirectory = 2008;
constexpr size_t kInvalidDirectoryRoom = 128;
constexpr size_t kMaxDrive = 2;
constexpr size_t kMaxFolder = 256;

// The base folder as a folder text of the program.
std::string BaseFolderText() {
    // The host's path is UTF-8, while the program's own texts are in the 1252 code page.
    std::string strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
    if (!strFolder.ends_with('/')) strFolder += '/';
    return strFolder;
}

}  // namespace

std::string GetDirSetting(const char* pszName, const char* pszDefault, bool bEmptyOnError) {
    std::string strFolder = RegGetString("Directories", pszName);
    if (strFolder.empty()) {
        // Only this fallback skips the check below; a caller's default is checked like a stored
        // folder.
        if (!pszDefault) return BaseFolderText();
        strFolder = pszDefault;
    }
    std::error_code ec;
    // With the error code passed, a failing query does not throw and counts as no folder.
    if (fs::is_directory(platform::HostPath(strFolder), ec)) {
        // The added separator follows the path's style: "/srv/data" becomes "/srv/data/" and
        // "C:\Data" becomes "C:\Data\".
        if (!strFolder.ends_with('\\') && !strFolder.ends_with('/'))
            strFolder += strFolder.starts_with('/') ? '/' : '\\';
        return strFolder;
    }
    char report[kInvalidDirectoryRoom];
    BufPrintFL(report, sizeof report, ".Invalid directory '%s' for '%s'", strFolder.c_str(),
               pszName);
    AppMessageBox(report, kModule, kLineInvalidDirectory);
    return bEmptyOnError ? std::string() : BaseFolderText();
}

bool PutDirSettingOfPath(const char* pszName, const char* pszPath) {
    std::string_view path = pszPath ? pszPath : "";
    std::string strDrive;
    if (path.size() >= 2 && path[1] == ':') {
        strDrive = path.substr(0, kMaxDrive);
        path.remove_prefix(2);
    }
    // "C:\Docs\a.txt" is stored as "C:\Docs\". Without a separator the folder part is empty, so a
    // bare file name or a null path stores an empty text, which GetDirSetting takes as unset.
    size_t nEnd = path.find_last_of("\\/");
    std::string strFolder(nEnd == std::string_view::npos ? std::string_view()
                                                         : path.substr(0, nEnd + 1));
    if (strFolder.size() > kMaxFolder) strFolder.resize(kMaxFolder);
    return RegPutString("Directories", pszName, strDrive + strFolder);
}
