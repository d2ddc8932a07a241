#pragma once

// The save-file dialog: a folder and a proposed name in, the chosen path out. The windowed
// toolkit installs the chooser that shows it (InstallToolkitDialogs); tests install their own.
#include <functional>
#include <optional>
#include <string>

struct CSaveFileRequest {
    std::string m_strFolder;  // host path
    std::string m_strName;
    bool m_bHideReadOnly = true;
    bool m_bOverwritePrompt = true;
};

using SaveFileChooser = std::function<std::optional<std::string>(const CSaveFileRequest&)>;
// Installs the chooser (empty: none); answers the one it replaces.
SaveFileChooser SetSaveFileChooser(SaveFileChooser fnChooser);
// The chosen host path; nothing when cancelled or without a chooser (no user interface to ask).
std::optional<std::string> ChooseSaveFile(const CSaveFileRequest& request);
