#pragma once

// Tests that need another process: a child that may crash, and independent readers of our
// files (compound files, Python's own modules, command-line tools). The one place where the
// test harness starts and waits for processes itself.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Runs f in a child process; its result is the child's exit code, -1 for a crash or for a child
// still running after kChildLimitSeconds (it is killed: a child of a process with threads can hang on a
// lock another thread held at the fork).
inline constexpr int kChildLimitSeconds = 120;
int InChild(const std::function<int()>& f);

// A child forked at once that runs f while this process goes on. The destructor kills a child
// that has not ended, and waits.
class CForkedChild {
public:
    explicit CForkedChild(const std::function<int()>& f);
    ~CForkedChild();
    CForkedChild(const CForkedChild&) = delete;
    CForkedChild& operator=(const CForkedChild&) = delete;

    // The exit code once the child has ended (-1 for a crash), nothing while it runs.
    std::optional<int> Ended();

private:
    int m_nPid = -1;
    std::optional<int> m_nCode;
};

// How a child process ended.
struct CChildEnd {
    bool bSignaled = false;
    int nValue = -1;  // the signal, or the exit status; -1 when it did not run
    // The exit status, or -1 when it died of a signal.
    int ExitCode() const { return bSignaled ? -1 : nValue; }
};
// How a child ended, from a status as wait, system and pclose give it.
CChildEnd ChildEndOf(int nWaitStatus);

// Changes to this process's environment for a child: a value sets, nullopt unsets.
using ChildEnv = std::map<std::string, std::optional<std::string>>;

// What a child does to itself between the fork and the program's start (a limit or a system
// call filter the program keeps); false ends it with exit status kBeforeExecFailed. Only system
// calls: the child of a process with threads may not allocate.
using BeforeExec = std::function<bool()>;
inline constexpr int kBeforeExecFailed = 126;

// A program started with args (args[0] is its file), in this process's environment changed by
// env. The destructor kills a child that has not been waited for, and waits.
class CChildProcess {
public:
    explicit CChildProcess(const std::vector<std::string>& args, const ChildEnv& env = {},
                           const BeforeExec& fnBeforeExec = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_nPid > 0; }
    int Id() const { return m_nPid; }
    // Sends a signal to one thread of the child (its id as the kernel numbers threads).
    void SignalThread(int nThreadId, int nSignal);
    void Kill();
    CChildEnd Wait();

private:
    int m_nPid = -1;
};

// Starts the program and waits for its end.
CChildEnd RunProgram(const std::vector<std::string>& args, const ChildEnv& env = {},
                     const BeforeExec& fnBeforeExec = {});

// Key pairs and signatures made by the openssl command: a private key (RSA of 2048 bits, or an
// EC key of P-256 when bRsa is false) and its public half, both PEM; a signature as
// `openssl dgst -sha256 -sign` makes it. False when the command failed.
bool OpensslMakeKeyPair(const std::filesystem::path& privateKey,
                        const std::filesystem::path& publicKey, bool bRsa = true);
bool OpensslSign(const std::filesystem::path& privateKey, const std::filesystem::path& file,
                 const std::filesystem::path& signature);

enum class EOlefileForm {
    Summary,  // "R clsid", "D path clsid statebits", "F path size crc32"
    Bytes,    // "D path", "F path hexbytes"
};

// The listing of the file by Python's olefile (testsupport/olefile_list.py), or nullopt when it
// is not installed; "ERROR ..." when it fails or finds a defect.
std::optional<std::string> OlefileListing(const std::string& strPath,
                                          EOlefileForm eForm = EOlefileForm::Summary);

// Runs a shell command; its exit status as pclose gives it (-1 when it cannot start), with
// everything it wrote to its standard output in *pOut.
int CommandOutput(const std::string& strCommand, std::string* pOut);

// What python3 prints for the program text run with args (which hold no single quote), or
// nullopt when python3 is missing or fails.
std::optional<std::string> PythonOutput(const std::string& strProgram,
                                        const std::vector<std::string>& args = {});

}  // namespace testsupport
