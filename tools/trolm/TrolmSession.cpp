#include "tools/trolm/TrolmSession.h"

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/Startup.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "geometry/GeometryInit.h"
#include "platform/files/ScratchFolder.h"
#include "platform/storage/RegistryStore.h"
#include "script/sysfuncs/core/ScriptSystem.h"

namespace fs = std::filesystem;

namespace {

// The shell of a tool without windows: its log view is standard output.
class CStdoutLogView : public CNullShellPort {
public:
    uint32_t LogViewWindow() override { return 1; }
    bool LogViewAddLines(std::string_view text, int32_t) override {
        std::lock_guard guard(m_mutex);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return true;
    }
    bool LogViewAnyThread() override { return true; }

private:
    std::mutex m_mutex;
};

}  // namespace

CTrolmSession::CTrolmSession(const CTrolmFolders& folders) : m_folders(folders) {}

bool CTrolmSession::Start(std::string& strError) {
    std::error_code ec;
    if (!m_folders.m_home || !m_folders.m_config) {
        fs::path parent = platform::ScratchParentFolder();
        std::string strTemplate = (parent / "trolm-XXXXXX").string();
        if (parent.empty() || !mkdtemp(strTemplate.data())) {
            strError = "cannot make a temporary folder";
            return false;
        }
        m_temp = strTemplate;
        // Removed at exit: its settings and stores need not survive a crash.
        platform::SetScratchFolder(m_temp);
    }
    m_home = m_folders.m_home ? *m_folders.m_home : m_temp / "home";
    fs::path config = m_folders.m_config ? *m_folders.m_config : m_temp / "config";
    for (const fs::path& folder : {m_home, config}) {
        // A folder that cannot be examined (a name too long, no permission) is refused like one
        // that is no folder.
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) {
            strError = "cannot use the folder " + folder.string();
            return false;
        }
    }
    setenv("TESSARAND_HOME", m_home.c_str(), 1);
    setenv("TESSARAND_CONFIG", config.c_str(), 1);
    platform::CloseRegistry();

    // No user interface: boxes are written to the trace log and answered as that mode answers,
    // and reports carry on instead of asking.
    ZombieMode = 1;
    ShowInternal = 1;
    // The client's start-up, without windows. A fault of the tool or of a script thread is
    // reported to the trace log, as in the client.
    m_bStarted = true;
    if (!AppInit({}, strError)) return false;
    // The tool's log view is its standard output: one line per entry, from any thread.
    InstallShellPort(std::make_shared<CStdoutLogView>());
    m_bLogView = true;
    return true;
}

CTrolmSession::~CTrolmSession() {
    if (m_bLogView) InstallShellPort(nullptr);
    EndToolProgram(m_bStarted);
    if (!m_temp.empty()) {
        platform::SetScratchFolder({});
        platform::RemoveFolderTree(m_temp);
    }
}
