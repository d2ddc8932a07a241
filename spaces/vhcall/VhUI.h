#pragma once

// What the user-interface functions of the house-and-visitor module show in windows of the spaces'
// own: the file dialog, the HTML dialog and the quick-help window. Kept display-free: the windowed
// start of the spaces installs the windows (spaces/ui/VhUIWindows_ui.h); tests install their own.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The file dialog's request: open (else save, with the overwrite question), the default
// extension, the initial name and folder, and the filter in the toolkit's "text|pattern|" form.
struct CVhFileDlgRequest {
    bool m_bOpen = true;
    std::string m_strExtension;
    std::string m_strFileName;
    std::string m_strFolder;  // empty: wherever the platform starts
    std::string m_strFilter;
};

// The filter a script gives without its own.
inline constexpr char kVhDefaultFileFilter[] = "(*.*) |*.*||";

struct CVhUIWindows {
    // The full path chosen, empty when cancelled.
    std::function<std::string(const CVhFileDlgRequest&)> m_fnFileDlg;
    // The modal HTML dialog of the URL with the options text: its return value, nothing when it
    // could not be shown.
    std::function<std::optional<std::string>(const std::string& strUrl,
                                             const std::string& strOptions)>
        m_fnHtmlDialog;
    // The quick-help page shown in a modeless window as a plain page; false when no window
    // could be made.
    std::function<bool(const std::filesystem::path& page)> m_fnShowQuickHelp;
};

// Installs the windows (an empty member: none); answers the ones replaced.
CVhUIWindows SetVhUIWindows(CVhUIWindows windows);
const CVhUIWindows& VhUIWindows();

// The script's filter "text|pattern|text|pattern||" as the platform's dialog takes it
// ("text|pattern|text|pattern"): the empty pairs at the end dropped. An unpaired text is taken
// as its own pattern.
std::string VhFileDlgFilter(const std::string& strFilter);

// The quick-help page's file: the program folder's "HTML/quickhelp.hta".
std::filesystem::path VhQuickHelpPath();
// Writes the quick-help page from the resource pack's "HLP" 142 and shows it. A leftover page
// that cannot be deleted gives the trace "F Del %s\n" and nothing else. False when no window
// was shown.
bool VhOpenQuickHelp();
