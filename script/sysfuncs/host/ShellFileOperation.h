#pragma once

// The file operation of ExecShell, done by the program's own file functions: move, copy, delete
// and rename of files and folders named by guarded paths, with wildcards in the last component
// of a source, the trash for deletes that may be undone, free names on collisions, and the
// questions before an overwrite or a delete.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr uint32_t kShellMove = 1;
inline constexpr uint32_t kShellCopy = 2;
inline constexpr uint32_t kShellDelete = 3;
inline constexpr uint32_t kShellRename = 4;

inline constexpr uint32_t kShellMultiDestFiles = 0x1;
inline constexpr uint32_t kShellSilent = 0x4;
inline constexpr uint32_t kShellRenameOnCollision = 0x8;
inline constexpr uint32_t kShellNoConfirmation = 0x10;
inline constexpr uint32_t kShellAllowUndo = 0x40;
inline constexpr uint32_t kShellFilesOnly = 0x80;

// The answer when the user declines a question: the operation was cancelled.
inline constexpr uint32_t kShellCancelled = 1223;

// One name of an operation: the text the script gave (1252) and the host path its guard answered.
struct CShellName {
    std::string m_strText;
    std::filesystem::path m_path;
};

struct CShellFileOperation {
    uint32_t m_nOperation = 0;
    uint32_t m_nFlags = 0;
    std::vector<CShellName> m_sources;
    std::vector<CShellName> m_targets;  // empty: none
};

// Runs the operation: 0, or the system error code of the first failure (kShellCancelled for a
// declined question). Every target name made inside a destination folder passes the write guard
// before anything is touched (the guard's script error is raised then); a copy never carries an
// execute permission over.
uint32_t RunShellFileOperation(const CShellFileOperation& operation);
