#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Programs and documents are started here, and only here: always through posix_spawn with an
// argument vector, never through a shell, so that blanks, quotes and ';' in a name stay part of
// one argument. Texts are the program's 1252; they become UTF-8 for the host.
namespace platform {

// Splits a command line into arguments at blanks and tabs; a pair of double quotes groups
// (the quotes themselves are dropped), and nothing else is interpreted: no variables, no globs,
// no escapes.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The program a name stands for: a name with a '/' is taken as it is, any other is looked up in
// PATH. Only regular files the user may execute count.
std::optional<std::filesystem::path> FindProgram(std::string_view name);
// A regular file the user may execute.
bool IsExecutableFile(const std::filesystem::path& file);

// Starts args[0] (looked up as FindProgram does) with the arguments, detached: standard input
// from /dev/null, in its own session, reaped by a thread of ours so that it leaves no zombie.
// The working folder is workFolder when that exists. Answers 0, or the system error code of
// the failure (2 when the program is missing).
uint32_t StartProgram(const std::vector<std::string>& args,
                      const std::filesystem::path& workFolder = {});
// The same, but waits for the program to end: 0 and its exit code (128 + the signal that ended
// it), or the system error code of the failure to start it.
uint32_t RunProgram(const std::vector<std::string>& args, int& nExitCode,
                    const std::filesystem::path& workFolder = {});
// Starts a program file named by its host path, with the arguments after its name.
uint32_t StartProgramFile(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workFolder = {});

// What is done with a document.
enum class EDocumentVerb { Open, Print, Explore };
// The program's host name of the document-opening helper, as looked up in PATH.
inline constexpr char kOpenHelper[] = "xdg-open";
inline constexpr char kPrintHelper[] = "lp";
// The argument vector for a document: Open hands the file to xdg-open as one argument; Print
// to lp when it is present, else to xdg-open; Explore opens the file's folder with xdg-open (a
// folder itself).
std::vector<std::string> DocumentCommand(const std::filesystem::path& file, EDocumentVerb verb);

// The file (a program path) shown in the desktop's file manager, in its folder and selected;
// where no file manager takes the call, its folder is explored as above. False when neither
// worked.
bool ShowInFileManager(const std::string& strPath);

}  // namespace platform
