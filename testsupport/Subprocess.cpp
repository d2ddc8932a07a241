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
