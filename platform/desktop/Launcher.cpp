/*
 * Turns command texts and documents into argument vectors and starts programs from them with
 * posix_spawn. StartProgram and RunProgram find the program for args[0], convert the arguments to
 * UTF-8 in HostArgs and hand both to Spawn; StartProgramFile skips the search and puts the path in
 * front itself. Spawn either waits for the exit code or leaves the child to a detached thread that
 * reaps it. DocumentCommand starts nothing: it answers a vector in the program's 1252, ready for
 * StartProgram. No state is kept between calls.
 */
#include "platform/desktop/Launcher.h"
#include "platform/process/ThreadGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/process/LastError.h"
#include "platform/text/Text1252.h"

extern char** environ;

namespace fs = std::filesystem;

namespace platform {

namespace {

// Owns the spawn attributes and file actions, so that every path destroys them.
class CSpawnSetup {
public:
    // Both objects must be initialised before Spawn adds actions or attributes to them.
    CSpawnSetup() {
        posix_spawnattr_init(&m_attr);
        posix_spawn_file_actions_init(&m_actions);
    }
    ~CSpawnSetup() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
    // A copy would hand the same C objects to two destructors.
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

// Two flags carry the state: bQuoted makes blanks ordinary characters, and bInArgument tells an
// empty argument from no argument. So a "b c"d "" gives three arguments: a, then b cd, then an
// empty one, while a run of blanks gives none.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool bInArgument = false;
    bool bQuoted = false;
    for (char ch : commandLine) {
        if (ch == '"') {
            bQuoted = !bQuoted;
            bInArgument = true;  // "" is an empty argument
            continue;
        }
        if (!bQuoted && (ch == ' ' || ch == '\t')) {
            if (bInArgument) args.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next
            // argument is gathered.
            current.clear();
            bInArgument = false;
            continue;
        }
        current += ch;
        bInArgument = true;
    }
    // The last argument has no blank behind it to end it. A quote left open is no error: the rest
    // of the line, blanks included, belongs to that argument.
    if (bInArgument) args.push_back(std::move(current));
    return args;
}

bool IsExecutableFile(const fs::path& file) {
    struct stat st {};
    // stat follows links, so a link to a program counts. The S_ISREG test is needed because a
    // folder with search permission would pass the X_OK test below.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(file.c_str(), X_OK) == 0;
}

std::optional<fs::path> FindProgram(std::string_view name) {
    if (name.empty()) return std::nullopt;
    fs::path program = AnsiToUtf8(name);
    if (name.find('/') != std::string_view::npos)
        return IsExecutableFile(program) ? std::optional(program) : std::nullopt;
    const char* pszPath = getenv("PATH");
    // Without PATH two standard folders are searched. A PATH that is set but empty is one empty
    // entry and so means the current folder.
    std::string_view path = pszPath ? pszPath : "/usr/bin:/bin";
    while (true) {
        // Without a further colon substr takes the whole rest, and the loop ends after trying it.
        // "/a::/b" gives "/a", "" and "/b"; a colon at the very end gives one more empty entry.
        size_t nColon = path.find(':');
        std::string_view folder = path.substr(0, nColon);
        // An empty entry means the current folder, as the shell takes it.
        fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / program;
        if (IsExecutableFile(candidate)) return candidate;
        if (nColon == std::string_view::npos) return std::nullopt;
        path.remove_prefix(nColon + 1);
    }
}

namespace {

// hostArgs[0] is the program's name as given. With pnExitCode the call waits for the program
// and hands back its exit code (128 + the signal that ended it); otherwise a thread reaps it.
uint32_t Spawn(const fs::path& program, std::vector<std::string> hostArgs,
               const fs::path& workFolder, int* pnExitCode = nullptr) {
    // The pointers lead into the strings of hostArgs, which is taken by value so that they live
    // until posix_spawn returns; it must not be changed once they are gathered. The null at the
    // end is how the child finds the end of its arguments.
    std::vector<char*> argv;
    for (std::string& arg : hostArgs) argv.push_back(arg.data());
    argv.push_back(nullptr);

    CSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.m_actions, 0, "/dev/null", O_RDONLY, 0);
    std::error_code ec;
    // When the folder is empty or missing, no action is added and the child keeps our current
    // folder. With ec a failed check means "no folder" instead of an exception.
    if (!workFolder.empty() && fs::is_directory(workFolder, ec))
        posix_spawn_file_actions_addchdir_np(&setup.m_actions, workFolder.c_str());
    // The child starts with default signal handling and an empty mask, in a session of its own,
    // so that it outlives us and no terminal signal of ours reaches it.
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.m_attr, &defaults);
    posix_spawnattr_setsigmask(&setup.m_attr, &empty);
    // posix_spawn ignores the two signal sets above unless their flags are given here.
    posix_spawnattr_setflags(&setup.m_attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int nError =
        posix_spawn(&pid, program.c_str(), &setup.m_actions, &setup.m_attr, argv.data(), environ);
    // posix_spawn returns the error number itself, so it is nError and not errno that is
    // translated.
    if (nError != 0) return SystemErrorFromErrno(nError);
    if (pnExitCode) {
        // An exit with 3 hands back 3; an end by signal 9 hands back 128 + 9 = 137. A signal that
        // interrupts the wait itself just repeats it.
        int nStatus = 0;
        while (waitpid(pid, &nStatus, 0) < 0)
            if (errno != EINTR) return SystemErrorFromErrno(errno);
        *pnExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        return 0;
    }
    // The pid is captured by value because Spawn has returned by the time the child ends. The
    // thread is detached since nobody keeps a handle to join.
    std::thread([pid] {
        CThreadGuard guard;
        int nStatus = 0;
        while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {}
    }).detach();
    return 0;
}

std::vector<std::string> HostArgs(const std::vector<std::string>& args, size_t nFrom) {
    std::vector<std::string> hostArgs;
    for (size_t i = nFrom; i < args.size(); ++i) hostArgs.push_back(AnsiToUtf8(args[i]));
    return hostArgs;
}

}  // namespace

uint32_t StartProgram(const std::vector<std::string>& args, const fs::path& workFolder) {
    if (args.empty()) return SystemErrorFromErrno(EINVAL);
    std::optional<fs::path> program = FindProgram(args[0]);
    if (!program) return SystemErrorFromErrno(ENOENT);
    // The search result is what gets executed, but the child still sees args[0] as its own name,
    // without the folder it was found in.
    return Spawn(*program, HostArgs(args, 0), workFolder);
}

uint32_t RunProgram(const std::vector<std::string>& args, int& nExitCode,
                    const fs::path& workFolder) {
    // Set before the early returns, so that a failed start leaves 0 here and no old value. The
    // returned code has to be looked at first: 0 in nExitCode alone does not mean that the program
    // ran.
    nExitCode = 0;
    if (args.empty()) return SystemErrorFromErrno(EINVAL);
    std::optional<fs::path> program = FindProgram(args[0]);
    if (!program) return SystemErrorFromErrno(ENOENT);
    return Spawn(*program, HostArgs(args, 0), workFolder, &nExitCode);
}

uint32_t StartProgramFile(const fs::path& program, const std::vector<std::string>& args,
                          const fs::path& workFolder) {
    // A file that exists but may not be executed is answered with the same code as a missing one.
    if (!IsExecutableFile(program)) return SystemErrorFromErrno(ENOENT);
    std::vector<std::string> hostArgs = HostArgs(args, 0);
    // args holds no program name here, unlike in StartProgram. The path is host text already and
    // goes in after the conversion, so it is not converted a second time.
    hostArgs.insert(hostArgs.begin(), program.string());
    return Spawn(program, std::move(hostArgs), workFolder);
}

namespace {

// A name that begins with '-' would be taken for an option by the helpers.
std::string FileArgument(const fs::path& file) {
    // Converted back to 1252, because StartProgram turns its arguments into UTF-8 again. "-a.txt"
    // becomes "./-a.txt", which names the same file.
    std::string strFile = Utf8ToAnsi(file.string());
    if (strFile.starts_with('-')) strFile.insert(0, "./");
    return strFile;
}

}  // namespace

std::vector<std::string> DocumentCommand(const fs::path& file, EDocumentVerb verb) {
    std::string strFile = FileArgument(file);
    switch (verb) {
        case EDocumentVerb::Print:
            // Without lp the break leads to the common return below, so printing becomes opening.
            if (FindProgram(kPrintHelper)) return {kPrintHelper, strFile};
            break;
        case EDocumentVerb::Explore: {
            // A folder is explored itself, a file in its folder.
            std::error_code ec;
            if (fs::is_directory(file, ec)) return {kOpenHelper, strFile};
            // "/d/a.txt" gives "/d". A bare "a.txt" has an empty parent, which stands for the
            // current folder and is passed as ".", since the helper needs a name.
            fs::path folder = file.parent_path();
            return {kOpenHelper, FileArgument(folder.empty() ? fs::path(".") : folder)};
        }
        case EDocumentVerb::Open:
            break;
    }
    return {kOpenHelper, strFile};
}

}  // namespace platform
