#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The surroundings of one run of trolm: its own base folder (settings, logs and stores) in a
// temporary folder unless the options name others, no user interface, and the client's start-up
// of the built modules (without windows).
struct CTrolmFolders {
    std::optional<std::filesystem::path> m_home;    // --home: the base folder
    std::optional<std::filesystem::path> m_config;  // --config: the settings folder
};

class CTrolmSession {
public:
    explicit CTrolmSession(const CTrolmFolders& folders);
    // Ends the modules and removes the temporary folder.
    ~CTrolmSession();
    CTrolmSession(const CTrolmSession&) = delete;
    CTrolmSession& operator=(const CTrolmSession&) = delete;

    // False with a reason when the folders or a module cannot be had.
    bool Start(std::string& strError);

    const std::filesystem::path& Home() const { return m_home; }

private:
    CTrolmFolders m_folders;
    std::filesystem::path m_temp;  // empty when none was made
    std::filesystem::path m_home;
    bool m_bStarted = false;
    bool m_bLogView = false;
};
