#include "platform/process/StdStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

uint32_t FillStandardDescriptors() {
    uint32_t nClosed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        nClosed |= 1u << fd;
        // The lowest free number is fd itself, as the ones below it are open by now.
        int nNull = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nNull != -1 && nNull != fd) {
            dup2(nNull, fd);
            close(nNull);
        }
    }
    return nClosed;
}

void EndProgram(int nExitCode) {
#if defined(__SANITIZE_ADDRESS__)
    std::exit(nExitCode);
#else
    // The C++ standard streams write through the C ones unless a program unties them.
    std::fflush(nullptr);
    _exit(nExitCode);
#endif
}

}  // namespace platform
