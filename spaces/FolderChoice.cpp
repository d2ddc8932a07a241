/*
 * Keeps one folder chooser and one open-file chooser in file-wide slots and passes each request to
 * the one installed. The setters hand back the previous chooser, so a caller can put it back
 * later.
 */
#include "spaces/FolderChoice.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

FolderChooser g_fnFolder;
OpenFileChooser g_fnOpenFile;

}  // namespace

FolderChooser SetFolderChooser(FolderChooser fnChooser) {
    return std::exchange(g_fnFolder, std::move(fnChooser));
}

OpenFileChooser SetOpenFileChooser(OpenFileChooser fnChooser) {
    return std::exchange(g_fnOpenFile, std::move(fnChooser));
}

std::string ChooseFolder(const CFolderRequest& request) {
    return g_fnFolder ? g_fnFolder(request) : std::string();
}

std::string ChooseOpenFile(const COpenFileRequest& request) {
    return g_fnOpenFile ? g_fnOpenFile(request) : std::string();
}

bool BrowseForFolder(const char* pszTitle, char* pszOut, size_t nSize, const char* pszStart) {
    if (!pszOut || nSize == 0) return false;
    CFolderRequest request;
    request.m_strTitle = pszTitle ? pszTitle : "";
    request.m_strStart = pszStart ? pszStart : "";
    const std::string strPath = ChooseFolder(request);
    // One byte is kept for the terminator: a 10-byte buffer takes at most 9 bytes of path, and a
    // cut path still answers true.
    const size_t n = std::min(strPath.size(), nSize - 1);
    std::memcpy(pszOut, strPath.data(), n);
    pszOut[n] = '\0';
    return !strPath.empty();
}
