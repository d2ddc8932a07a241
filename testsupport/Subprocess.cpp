#include "testsupport/Subprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testsupport {

int InChild(const std::function<int()>& f) {
    pid_t pid = fork();
    if (pid == 0) _exit(f());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CommandOutput(const std::string& strCommand, std::string* pOut) {
    pOut->clear();
    FILE* p = popen(strCommand.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) pOut->append(buf, n);
    return pclose(p);
}

std::optional<std::string> PythonOutput(const std::string& strProgram,
                                        const std::vector<std::string>& args) {
    // The program goes into a file of its own, so that no quoting can change the command.
    char szPath[] = "/tmp/tess_python_XXXXXX";
    int fd = mkstemp(szPath);
    if (fd < 0) return std::nullopt;
    bool bWritten = write(fd, strProgram.data(), strProgram.size()) == ssize_t(strProgram.size());
    close(fd);
    std::optional<std::string> out;
    if (bWritten) {
        std::string cmd = std::string("python3 ") + szPath;
        for (const std::string& arg : args) {
            assert(arg.find('\'') == std::string::npos);
            cmd += " '" + arg + "'";
        }
        std::string text;
        if (CommandOutput(cmd + " 2>/dev/null", &text) == 0) out = std::move(text);
    }
    unlink(szPath);
    return out;
}

namespace {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

bool OpensslMakeKeyPair(const std::filesystem::path& privateKey,
                        const std::filesystem::path& publicKey, bool bRsa) {
    std::string strKind = bRsa ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                               : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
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
    if (status != 0) return "ERROR " + out;
    return out;
}

}  // namespace testsupport
