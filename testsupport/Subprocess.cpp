#include "testsupport/Subprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

int InChild(const std::function<int()>& f) {
    pid_t pid = fork();
    if (pid == 0) _exit(f());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::string("ERROR popen");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) return "ERROR " + out;
    return out;
}

}  // namespace testsupport
