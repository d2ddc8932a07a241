#include "platform/process/StdStreams.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/TempFolder.h"

namespace platform {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a program printed and wrote into a C stream it left open reaches its files, and the
// exit code is the one given, although the process ends without the usual exit.
TEST(StdStreamsTest, EndProgramFlushesEveryCStreamAndExitsWithTheCode) {
    testsupport::CTempFolder temp("end-program");
    const std::filesystem::path out = temp.Path() / "out.txt";
    const std::filesystem::path log = temp.Path() / "log.txt";
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(90);
        static char buffer[4096];
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        std::printf("printed, no line end");
        FILE* pLog = std::fopen(log.c_str(), "w");
        if (!pLog) _exit(91);
        std::fputs("left open", pLog);
        EndProgram(7);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 7);
    EXPECT_EQ(ReadAll(out), "printed, no line end");
    EXPECT_EQ(ReadAll(log), "left open");
}

}  // namespace
}  // namespace platform
