// trolm: the command-line tool of the script language.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "base/errors/CrashReport.h"
#include "platform/process/StdStreams.h"
#include "tools/trolm/Trolm.h"

namespace {

struct CSubcommand {
    const char* m_pszName;
    const char* m_pszArgs;
    const char* m_pszHelp;
    int (*m_fnRun)(CTrolmSession& session, std::span<char* const> args);
};

constexpr CSubcommand kSubcommands[] = {
    {"tokens", "FILE", "prints the tokens of a source text and the compiler's messages",
     TrolmTokens},
    {"tree", "FILE",
     "prints the folded syntax tree of each entity of a source text and the compiler's messages",
     TrolmTree},
    {"code", "FILE", "prints the threaded code of each entity of a source text", TrolmCode},
    {"run", "[--store PATH] FILE [FUNCTION [ARG...]]",
     "imports the entities of FILE into a new source store (or the store PATH, which is kept), "
     "calls FUNCTION (Main) with the ARGs as STRINGs and prints its result",
     TrolmRun},
};

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: trolm [--home DIR] [--config DIR] COMMAND ARGS...\n"
                 "  --home DIR    base folder (logs, stores); default: a temporary folder\n"
                 "  --config DIR  settings folder; default: a temporary folder\n"
                 "commands:\n");
    for (const CSubcommand& command : kSubcommands)
        std::fprintf(out, "  %s %s\n      %s\n", command.m_pszName, command.m_pszArgs,
                     command.m_pszHelp);
}

// Everything a command printed must have reached its standard output; a full disk or a closed
// pipe that took part of it is an error, not success.
bool OutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int OutputLost() {
    std::fprintf(stderr, "trolm: cannot write the output\n");
    return kTrolmUsage;
}

int Run(int argc, char** argv) {
    // A closed standard output would be taken by the next file opened (a log, the settings),
    // and what is printed would be written into it.
    if (platform::FillStandardDescriptors() & 2) return OutputLost();
    CTrolmFolders folders;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage(stdout);
            return OutputWritten() ? kTrolmOk : OutputLost();
        }
        bool bHome = !std::strcmp(argv[i], "--home");
        if ((bHome || !std::strcmp(argv[i], "--config")) && i + 1 < argc) {
            // Made absolute here: the modules look for their files under the folder they are
            // given, which a relative name would repeat.
            std::error_code ec;
            (bHome ? folders.m_home : folders.m_config) = std::filesystem::absolute(argv[++i], ec);
            continue;
        }
        std::fprintf(stderr, "trolm: unknown option %s\n", argv[i]);
        Usage(stderr);
        return kTrolmUsage;
    }
    if (i >= argc) {
        Usage(stderr);
        return kTrolmUsage;
    }
    for (const CSubcommand& command : kSubcommands) {
        if (std::strcmp(argv[i], command.m_pszName) != 0) continue;
        CTrolmSession session(folders);
        std::string strError;
        if (!session.Start(strError)) {
            std::fprintf(stderr, "trolm: %s\n", strError.c_str());
            return kTrolmUsage;
        }
        int nExit = kTrolmFatal;
        try {
            nExit = command.m_fnRun(session, std::span<char* const>(argv + i + 1, argv + argc));
        } catch (const CProgramEnd&) {
            // The session ends below as after any command: the exit steps run.
            std::fprintf(stderr, "trolm: ended by a fatal error\n");
        }
        return OutputWritten() ? nExit : OutputLost();
    }
    std::fprintf(stderr, "trolm: unknown command %s\n", argv[i]);
    Usage(stderr);
    return kTrolmUsage;
}

}  // namespace

// The session has ended its modules and closed its stores and files by the time Run returns.
int main(int argc, char** argv) { platform::EndProgram(Run(argc, argv)); }
