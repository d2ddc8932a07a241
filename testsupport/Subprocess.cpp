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

int CommandOutput(const std::string& strCommand, std::string* pOut) {
    pOut->clear();
    FILE* p = popen(strCommand.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) pOut->append(buf, n);
    return pclose(p);
}

std::optional<std::string> PythonOutput(const std::string& strScript,
                                        const std::vector<std::string>& args) {
    std::string cmd = "python3 -c '" + strScript + "'";
    for (const std::string& arg : args) cmd += " '" + arg + "'";
    std::string out;
    if (CommandOutput(cmd + " 2>&1", &out) != 0) return std::nullopt;
    return out;
}

}  // namespace testsupport
