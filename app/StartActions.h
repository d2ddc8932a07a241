#pragma once

// The action lists of the start and the exit: short script texts in the settings, separated by
// "," or ";", that an installation, an update or an administrator leaves for the client to run
// at fixed points. One further list names source files to import into the source store once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Product-wide settings of section "Settings" (but "ToBeImportedQ7", which lies below the
// current base path) and the bookkeeping values.
inline constexpr char kInitActionsKey[] = "TrolmInitActionsQ7";
inline constexpr char kAfterUpdateActionsKey[] = "AfterUpdateActionsQ7";
inline constexpr char kFirstStartActionsKey[] = "FirstStartActionsQ7";
inline constexpr char kPostInitActionsKey[] = "TrolmPostInitActionsQ7";
inline constexpr char kToBeImportedKey[] = "ToBeImportedQ7";
inline constexpr char kExitActionsKey[] = "TrolmExitActionsQ7";
inline constexpr char kLastUpdateLevelKey[] = "LastUpdateLevel";
// Section "History": the program file's birth time at the last start, 8 raw bytes.
inline constexpr char kLastStartExeKey[] = "LastStartExeQ7";
// The script texts run when the init and the exit lists are empty.
inline constexpr char kDefaultInitAction[] = "RegisterActions()";
inline constexpr char kDefaultExitAction[] = "TrolmCleanup()";
// The file in the base folder whose first line is the update level.
inline constexpr char kUpdateLevelFile[] = "UPDATE.DAT";

// The entries of a list in order: each runs up to the next "," or ";" or the end. Entries keep
// their blanks, two separators in a row give an empty entry, a final separator none after it,
// and an empty list none at all.
std::vector<std::string_view> SplitActionList(std::string_view strList);

// Runs each entry of the list as script text (ExecString, the result unused); a text that does
// not compile or fails is the script system's to report, and the list goes on.
void RunActionList(std::string_view strList);
// "TrolmInitActionsQ7", or "RegisterActions()" when it is empty.
void RunInitActions();
// "TrolmExitActionsQ7", or "TrolmCleanup()" when it is empty.
void RunExitActions();
// When "LastUpdateLevel" differs from the update level: the trace line, the after-update list,
// and the level stored.
void RunAfterUpdateActions();
// When the running program's file has another birth time than the one stored at the last start
// (or none was stored): the first-start list; the time is stored in both cases. Nothing when
// the file's times cannot be read.
void RunFirstStartActions();
// "TrolmPostInitActionsQ7" on every start.
void RunPostInitActions();
// Imports each file named in "ToBeImportedQ7" into the source store, then empties it whatever
// the imports answered.
void ImportPendingSources();

// The update level: the first line of "UPDATE.DAT" in the base folder as a decimal number; 0
// when the file is missing, empty or holds no number. ReadUpdateLevel reads it (the start does,
// once) and UpdateLevel answers what was read.
int32_t ReadUpdateLevel();
int32_t UpdateLevel();
// The value of a line of the file: leading blanks and a sign taken, digits up to the first
// other character; 0 without digits.
int32_t UpdateLevelOf(std::string_view strText);

// What runs the texts and imports the files, and which program file the first-start check
// looks at; tests put their own and get the previous ones back. Null restores the program's
// own: ExecString, the source store's import, and the running program's file.
using ActionTextRunner = std::function<void(std::string_view)>;
using SourceImporter = std::function<void(std::string_view)>;
using ProgramBirthTime = std::function<std::optional<uint64_t>()>;
ActionTextRunner SetActionTextRunner(ActionTextRunner fn);
SourceImporter SetSourceImporter(SourceImporter fn);
ProgramBirthTime SetProgramBirthTime(ProgramBirthTime fn);
