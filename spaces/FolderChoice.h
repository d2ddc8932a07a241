#pragma once

// The folder chooser and the page-file chooser of the spaces' dialogs, kept display-free: the
// windowed start installs the choosers that show the platform's dialogs (spaces/ui/
// FolderBrowser_ui.h); tests install their own. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Only file-system folders, and only their file-system ancestors, may be chosen.
inline constexpr uint32_t kFolderBrowseFlags = 0x1 | 0x8;

struct CFolderRequest {
    std::string m_strTitle;
    // Where the chooser starts; empty: wherever the platform starts.
    std::string m_strStart;
    uint32_t m_nFlags = kFolderBrowseFlags;
};

// A file chooser for opening: the filter's pattern, its default extension, the title and the
// folder it starts in.
struct COpenFileRequest {
    std::string m_strTitle;
    std::string m_strFolder;
    std::string m_strPattern;
    std::string m_strDefaultExt;
};

// Each answers the chosen path, empty when the user cancelled.
using FolderChooser = std::function<std::string(const CFolderRequest&)>;
using OpenFileChooser = std::function<std::string(const COpenFileRequest&)>;
// Install a chooser (empty: none); each answers the one it replaces.
FolderChooser SetFolderChooser(FolderChooser fnChooser);
OpenFileChooser SetOpenFileChooser(OpenFileChooser fnChooser);

// The chosen folder; empty when cancelled or without a chooser (no user interface to ask).
std::string ChooseFolder(const CFolderRequest& request);
std::string ChooseOpenFile(const COpenFileRequest& request);

// The folder chooser with the title, starting in pszStart (null: anywhere): the path copied into
// the caller's buffer of nSize bytes, cut to fit and always terminated; an empty text when
// cancelled. False when nothing was chosen.
bool BrowseForFolder(const char* pszTitle, char* pszOut, size_t nSize,
                     const char* pszStart = nullptr);
