#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder under the test run's own temporary root, removed with the object.
class CTempFolder {
public:
    explicit CTempFolder(const std::string& strHint = "tmp");
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes a file below the folder, creating its parent folders.
    std::filesystem::path Write(const std::string& strRelative,
                                const std::string& strContent) const;

private:
    std::filesystem::path m_path;
};

// The run's root: every test process gets its own, set up before the first test.
const std::filesystem::path& TestRoot();

}  // namespace testsupport
