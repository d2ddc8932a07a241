/*
 * Starts child processes either by forking directly or through a shell with popen and system. Both
 * fork-based classes record when their child has been reaped, so that their destructors don't
 * signal an id the kernel may have given to another process. The helpers for Python and olefile
 * build a command line, run it through CommandOutput and turn its status into a result.
 */
#include "testsupport/Subprocess.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "testsupport/TempFolder.h"

extern char** environ;

namespace testsupport {

CForkedChild::CForkedChild(const std::function<int()>& f) {
    pid_t pid = fork();
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (pid == 0) _exit(f());
    m_nPid = pid;
    // With the code set at once, Ended reports a failed fork as -1 and the destructor never
    // reaches kill(-1), which would signal every process it may.
    if (pid < 0) m_nCode = -1;
}

CForkedChild::~CForkedChild() {
    if (m_nCode) return;
    kill(m_nPid, SIGKILL);
    waitpid(m_nPid, nullptr, 0);
}

std::optional<int> CForkedChild::Ended() {
    if (m_nCode) return m_nCode;
    int status = 0;
    pid_t pid = waitpid(m_nPid, &status, WNOHANG);
    if (pid == 0) return std::nullopt;
    // A signal death and a failed waitpid both become -1; the stored code also stops later calls
    // from waiting again.
    m_nCode = pid == m_nPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_nCode;
}

int InChild(const std::function<int()>& f) {
    CForkedChild child(f);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kChildLimitSeconds);
    // The pause doubles from 100 microseconds up to 12800, then stays at 20000, so short children
    // return quickly and long ones cost little polling.
    for (useconds_t nPause = 100; std::chrono::steady_clock::now() < end;
         nPause = std::min<useconds_t>(nPause * 2, 20000)) {
        if (std::optional<int> nCode = child.Ended()) return *nCode;
        usleep(nPause);
    }
    // Leaving the function destroys child, which kills and reaps the process that ran out of time.
    return -1;
}

CChildEnd ChildEndOf(int nWaitStatus) {
    CChildEnd end;
    end.bSignaled = WIFSIGNALED(nWaitStatus);
    // The status packs both cases into one number: 9 decodes to signal 9, while 256 decodes to
    // exit status 1.
    end.nValue = end.bSignaled ? WTERMSIG(nWaitStatus) : WEXITSTATUS(nWaitStatus);
    return end;
}

CChildProcess::CChildProcess(const std::vector<std::string>& args, const ChildEnv& env,
                             const BeforeExec& fnBeforeExec) {
    // m_nPid stays -1, so Started is false and Wait returns the default end.
    if (args.empty()) return;
    std::vector<std::string> entries;
    for (char** p = environ; *p; ++p) {
        std::string entry = *p;
        // Leaves out each variable that env names: a nullopt then simply stays absent, and a new
        // value doesn't appear twice.
        if (!env.count(entry.substr(0, entry.find('=')))) entries.push_back(std::move(entry));
    }
    for (const auto& [strName, value] : env)
        if (value) entries.push_back(strName + "=" + *value);
    // execve takes mutable char pointers, so the arguments are copied. argv and envp only borrow
    // from argStrings and entries, which must not change once the pointers are taken.
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv, envp;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Everything the child needs is made before the fork: it only calls execve then.
    pid_t pid = fork();
    if (pid == 0) {
        if (fnBeforeExec && !fnBeforeExec()) _exit(kBeforeExecFailed);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; 127 is also the shell's status for a command not found.
        _exit(127);
    }
    m_nPid = pid;
}

CChildProcess::~CChildProcess() {
    if (!Started()) return;
    Kill();
    Wait();
}

void CChildProcess::SignalThread(int nThreadId, int nSignal) {
    if (Started()) syscall(SYS_tgkill, m_nPid, nThreadId, nSignal);
}

void CChildProcess::Kill() {
    if (Started()) kill(m_nPid, SIGKILL);
}

CChildEnd CChildProcess::Wait() {
    if (!Started()) return {};
    int nStatus = 0;
    // Clears the id before waiting, so a second Wait returns the default end and the destructor
    // does nothing.
    pid_t pid = std::exchange(m_nPid, -1);
    if (waitpid(pid, &nStatus, 0) != pid) return {};
    return ChildEndOf(nStatus);
}

CChildEnd RunProgram(const std::vector<std::string>& args, const ChildEnv& env,
                     const BeforeExec& fnBeforeExec) {
    return CChildProcess(args, env, fnBeforeExec).Wait();
}

int CommandOutput(const std::string& strCommand, std::string* pOut) {
    pOut->clear();
    FILE* p = popen(strCommand.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) pOut->append(buf, n);
    // Reading to the end first keeps the child from blocking on a full pipe. The result is a wait
    // status, so exit code 1 arrives as 256.
    return pclose(p);
}

std::optional<std::string> PythonOutput(const std::string& strProgram,
                                        const std::vector<std::string>& args) {
    // The program goes into a file of its own, so that no quoting can change the command.
    CTempFolder folder("python");
    std::filesystem::path program = folder.Path() / "program.py";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // python3 opens it.
    bool bWritten = bool(std::ofstream(program, std::ios::binary) << strProgram);
    std::optional<std::string> out;
    if (bWritten) {
        std::string cmd = "python3 '" + program.string() + "'";
        for (const std::string& arg : args) {
            // A single quote would end the quoting and let the shell interpret the rest of the
            // argument.
            assert(arg.find('\'') == std::string::npos);
            cmd += " '" + arg + "'";
        }
        std::string text;
        if (CommandOutput(cmd + " 2>/dev/null", &text) == 0) out = std::move(text);
    }
    return out;
}

namespace {

// Holds only for paths without a single quote.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

bool OpensslMakeKeyPair(const std::filesystem::path& privateKey,
                        const std::filesystem::path& publicKey, bool bRsa) {
    std::string strKind = bRsa ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                               : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    // The parentheses make the redirection cover both commands, and the public half is attempted
    // only after the private key succeeded.
    std::string cmd = "(openssl genpkey " + strKind + " -out " + Quoted(privateKey) +
                      " && openssl pkey -in " + Quoted(privateKey) + " -pubout -out " +
                      Quoted(publicKey) + ") 2>/dev/null";
    return system(cmd.c_str()) == 0;
}

bool OpensslSign(const std::filesystem::path& privateKey, const std::filesystem::path& file,
                 const std::filesystem::path& signature) {
    std::string cmd = "openssl dgst -sha256 -sign " + Quoted(privateKey) + " -out " +
                      Quoted(signature) + " " + Quoted(file) + " 2>/dev/null";
    return system(cmd.c_str()) == 0;
}

std::optional<std::string> OlefileListing(const std::string& strPath, EOlefileForm eForm) {
    // The Debian package installs the module for the system's Python.
    static const std::string python = [] {
        // Runs once per process: the first interpreter that can import olefile is kept, and an
        // empty string records that neither can.
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            std::string cmd = std::string(candidate) + " -c 'import olefile' >/dev/null 2>&1";
            if (system(cmd.c_str()) == 0) return std::string(candidate);
        }
        return std::string();
    }();
    if (python.empty()) return std::nullopt;
    std::string cmd = python + " " + TESS_TESTSUPPORT_DIR + "/olefile_list.py " +
                      (eForm == EOlefileForm::Bytes ? "--bytes " : "") + "'" + strPath + "' 2>&1";
    std::string out;
    int status = CommandOutput(cmd, &out);
    if (status < 0) return std::string("ERROR popen");
    // Standard error was merged into out, so the text after ERROR includes the interpreter's own
    // messages.
    if (status != 0) return "ERROR " + out;
    return out;
}

}  // namespace testsupport
