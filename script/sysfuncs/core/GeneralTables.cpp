/*
 * Turns two fixed lists of names into tables of system function records and hands them to the
 * registry. The first use gathers the records of the family modules into a map keyed by name,
 * walks the two lists in order and copies the matching record for each row. Rows without a record
 * are noted by name, and records without a row are kept aside as pointers. The result is built
 * once and held in a static object, so the report of missing rows and the registration work from
 * the same build. A separate array of named constants is filled from an include file and handed
 * out as a span.
 */
#include "script/sysfuncs/core/GeneralTables.h"

#include <string_view>
#include <unordered_map>

#include "script/sysfuncs/numbers/ArithSysfuncs.h"
#include "script/sysfuncs/machine/ArraySysfuncs.h"
#include "script/sysfuncs/strings/BinarySysfuncs.h"
#include "script/sysfuncs/machine/ClassSysfuncs.h"
#include "script/sysfuncs/machine/CodeHandleSysfuncs.h"
#include "script/sysfuncs/machine/CodeSysfuncs.h"
#include "script/sysfuncs/numbers/ColorSysfuncs.h"
#include "script/sysfuncs/core/CompileEmitters.h"
#include "script/sysfuncs/host/DebugTextSysfuncs.h"
#include "script/sysfuncs/machine/ExecSysfuncs.h"
#include "script/sysfuncs/files/FilePosSysfuncs.h"
#include "script/sysfuncs/files/FileSysfuncs.h"
#include "script/sysfuncs/files/FindSysfuncs.h"
#include "script/sysfuncs/files/PathSysfuncs.h"
#include "script/sysfuncs/host/InternetSysfuncs.h"
#include "script/sysfuncs/strings/FormatSysfuncs.h"
#include "script/sysfuncs/host/JoystickSysfuncs.h"
#include "script/sysfuncs/host/MachineSysfuncs.h"
#include "script/sysfuncs/numbers/MathSysfuncs.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"
#include "script/sysfuncs/strings/NumberStrSysfuncs.h"
#include "script/sysfuncs/strings/NumberTextSysfuncs.h"
#include "script/sysfuncs/shell/OutputSysfuncs.h"
#include "script/sysfuncs/machine/ProfileSysfuncs.h"
#include "script/sysfuncs/host/ProgramExecSysfuncs.h"
#include "script/sysfuncs/files/RegistrySysfuncs.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/machine/SourceSysfuncs.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"
#include "script/sysfuncs/machine/SystemSysfuncs.h"
#include "script/sysfuncs/machine/ThreadSysfuncs.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"
#include "script/sysfuncs/shell/TimerSysfuncs.h"
#include "script/sysfuncs/numbers/VectorGeometrySysfuncs.h"
#include "script/sysfuncs/numbers/VectorSysfuncs.h"

namespace {

// clang-format off
constexpr const char* kTableA[] = {
    "Trace", "Warning", "ProfileStart", "ProfileEnd", "ProfileEntityList", "ProfileCountList",
    "ProfileTickList", "IsAppServer", "IsSound", "IsVisitOnly", "IsQF", "IsQ7", "IsVL", "IsBeta",
    "MasterVolume", "MasterVolDistFactor", "MasterVolStereoFactor", "SoundFocus", "DebugLog",
    "DebugCopyFile", "OutputDebugString", "ClipboardPut", "ClipboardGet", "GetProfileString",
    "WriteProfileString", "GetPrivateProfileString", "WritePrivateProfileString", "getenv",
    "putenv", "LoadString", "Val", "Str", "StrTrim", "NumLen", "SymbolLen", "RegistryPath",
    "RegistryPutBin", "RegistryPut", "RegistryGet", "RegistryGetInt", "RegistryGetReal",
    "RegistryGetString", "RegistryGetBin", "RegistryDelete", "RegistryList", "RegistryKeyList",
    "RegistryDeleteKey", "RegistryIsKey", "SendMessage", "PostMessage", "QOut", "OwnerOut", "Out",
    "OutAdd", "SPrintF", "Seconds", "MessageBox", "ProgressDlgStart", "ProgressDlgSet",
    "ProgressDlgClose", "RaiseEditor", "Ed", "inet_name", "GetDisplayCaps", "JoyGetPosR",
    "JoyGetPosU", "JoyGetPosV", "JoyGetPOV", "JoyGetCaps", "JoyGetPos", "JoyGetButton",
    "JoyButtonCount", "MIDIPlayFile", "MIDIIsPlaying", "AudioPlay", "AudioIsPlaying",
    "MAPISendMail", "CopyFile", "MoveFile", "FileStr", "StrFile", "DeleteFile", "FRename",
    "FCreate", "FOpen", "FClose", "FFlush", "FWrite", "FWriteLine", "FTell", "FRewind", "FEnd",
    "FTrunc", "FChSize", "FSeek", "FReadStr", "FReadLine", "SetFileTimes", "GetFileTimes",
    "GetFileType", "GetFileAttributes", "SetFileAttributes", "GetFileSize",
    "GetCompressedFileSize", "GetLogicalDrives", "GetLogicalDriveStrings", "SplitPath",
    "LogFilesSwitch", "ValidatePathName", "GetShortPathName", "GetFullPathName", "FindPath",
    "IsFile", "IsDir", "DirSize", "FUnlock", "FLock", "DirMake", "DirRemove", "DirChange",
    "DirName", "GetSpecialDirectory", "GetSystemDirectory", "GetWindowsDirectory",
    "GetComputerName", "GetUserName", "GetSystemInfo", "GetVersionInfo", "DirectXVersion", "Drive",
    "DriveName", "DriveChange", "DriveType", "DiskFree", "DiskSize", "GetTempPath", "TempFile",
    "ExecShell", "ExecFile", "ExecApp", "Exec", "PathName", "ExeName", "AppName", "srand", "rand",
    "Random", "RandomR", "AnyType", "AnyEmpty", "Empty", "IsNumeric", "IsBool", "IsInt", "IsReal",
    "IsSymbol", "IsString", "IsArray", "IsPointer", "IsInstance", "IsVector", "IsColor", "IsCom",
    "AsBool", "AsInt", "PtrStr", "PtrName", "PtrTag", "PtrVal", "InstanceClass", "ParentClass",
    "InstanceClear", "InstanceCreate", "InstanceCloneShallow", "SubStr", "Left", "_Left", "Right",
    "TinyCrypt", "Fact", "Round", "RInt", "Lerp", "LerpDegree", "Idle", "Sleep", "SlowTime",
    "Milliseconds", "GetTickCount", "Tone", "GetKeyState", "MessageBeep", "Beep", "GlobalPut",
    "GlobalGet", "GlobalList", "ExternGet", "ExternList", "DictGlobalPut", "DictGlobalGet",
    "DictGlobalDelete", "DictGlobalList", "DictExternPut", "DictExternGet", "DictExternDelete",
    "DictExternList", "Join", "ArrayCreate", "ASize", "ArrayBuild", "ArraySwap", "ArrayPut",
    "[]:=", "ACloneShallow", "ASortSymbol", "ASortStr", "ASortStri", "ASortStriUnique", "ASortInt",
    "ASortIntUnique", ".:=", "ExecSelfMethod", "[]", "ArrayGet", "AAdd", "AIns", "ADel", "ADelete",
    "AFill", "ATail", "ARandom", "ARandomIndex", "AShake", "ArrayShake", "AEval", "AEvalA",
    "AScan", "PRandom", "Real", "Ptr", "MakeRef", "DeclareGlobal", "DeclareExtern", "Version",
    "Credits", "pi", "Infinity", "MutexInit", "MutexLock", "MutexUnlock", "RWMutexInit",
    "RWMutexBeginRead", "RWMutexEndRead", "RWMutexBeginWrite", "RWMutexEndWrite",
    "RWMutexReadToWrite", "DNorm", "Pow", "DToR", "RToD", "Abs", "JoyCount", "IsBoundsChecker",
    "IsWinNT",
};

// The position of a name here decides the position of its record in the built table, so moving a
// row reorders what is registered. Names are matched exactly, case included: "Char" and "CHR" are
// two different rows. Adding or removing a row also means changing the count in the static_assert
// below, 264 for table A and 363 for this one.
constexpr const char* kTableB[] = {
    "VNorm", "VNeg", "VEnlarge", "VScaleTo", "VScale", "VAdd", "VSub", "VMul", "VCross", "VHalf",
    "VThird", "VLerp", "VXRot", "VYRot", "VZRot", "VMoveAround", "VCalcYRotate", "VCalcXRotate",
    "VDot", "VLen", "VDist", "VDistXZ", "VOnLine", "VLineSideXZ", "VPolar", "VIsPlanar", "VSTP",
    "VClone", "VIsEqual", "VIsEmpty", "VIsZero", "VClear", "VAngle", "VDistLine", "VDistLineXZ",
    "VDistPlane", "VGetX", "VGetY", "VGetZ", "VPutX", "VPutY", "VPutZ", "VPut", "VAddX", "VAddY",
    "VAddZ", "PutRValue", "PutGValue", "PutBValue", "GetRValue", "GetGValue", "GetBValue",
    "SetThreadPriority", "SetInitThreadPriority", "GetThreadPriority", "GetInitThreadPriority",
    "SinD", "CosD", "TanD", "CotD", "Sin", "Cos", "Tan", "Cot", "ASin", "ACos", "LocationDist",
    "ATan", "ATan2", "LdExp", "Hypot", "ACot", "Log", "Log10", "SqRt", "Sqr", "InvSqRt", "Exp",
    "Exponent", "Mantissa", "Sign", "Sgn", "Frac", "Int", "Ceil", "Floor", "GCD", "Bin2W",
    "Bin2DW", "Bin2F", "Bin2I8", "Bin2SI", "Bin2Int", "Bin2Real", "Bin2Vector", "Bin2Color",
    "Bin2Bool", "W2Bin", "DW2Bin", "F2Bin", "SI2Bin", "Int2Bin", "Real2Bin", "Color2Bin",
    "Vector2Bin", "Bool2Bin", "URLDecode", "OEMDecode", "StrAllocDup", "StrAlloc", "StrFree",
    "StrClone", "Reverse", "HTMLEncode", "AsHTML", "HTMLSensitive", "HTMLEncodeEx", "StrEncode",
    "UTF8Encode", "URLEncode", "URLEncodeEx", "OutLookEncode", "WideCharToMultiByte", "URLEncrypt",
    "GUIDEncode", "GUIDDecode", "HTTPGet", "HTTPCheck", "InternetQueryOption", "InternetSetOption",
    "Cookie", "Asc", "Char", "CharRandom", "PSZLen", "SLen", "ALen", "AMax", "CHR", "Space",
    "DynAlloc", "Replicate", "RAt", "At", "AtEnd", "AtIn", "AtNotIn", "StrTran", "Occurs", "Stuff",
    "_StrPut", "_StrFill", "InStr", "Like", "Match", "StrDiff", "StrSimilar", "Soundex", "String",
    "SymbolAsString", "StringAsSymbol", "FindSymbol", "MaxSymbol", "StriHash", "StrHash",
    "stricmp", "StrCmpNoCase", "SQLEncode", "Chop", "PSZTrim", "Trim", "RTrim", "LTrim", "AllTrim",
    "TextTrim", "LTextTrim", "AllTextTrim", "PadL", "PadR", "PadC", "AsString", "Base32",
    "Base32Trim", "Hex", "Bin", "Oct", "OctVal", "BinVal", "HexVal", "Base32Val", "RoL", "Upper",
    "_UpperA", "Lower", "_LowerA", "IsUpperChar", "IsLowerChar", "IsAlphaChar", "IsUpper",
    "IsLower", "IsAlpha", "UpperL", "_UpperLA", "LowerL", "_LowerLA", "IsUpperLChar",
    "IsLowerLChar", "IsAlphaLChar", "IsUpperL", "IsLowerL", "IsAlphaL", "ErrorString",
    "MCIErrorString", "MCISendString", "IsDigitChar", "IsXDigitChar", "IsAlNumChar", "IsSpaceChar",
    "IsDigit", "IsXDigit", "IsAlNum", "IsSpace", "FindFiles", "FindFilesCount", "FindDirs",
    "SetTimeFormat", "GetTimeFormat", "GetTime", "GetTimeUTC", "SetTimeUTC", "SetTime", "MakeTime",
    "SQLTime", "InfoTime", "TimeInfo", "TimeToUnix", "UnixToTime", "TimeString", "AddMonth", "Age",
    "Year", "Month", "Day", "Hour", "DoW", "MakeTimeSpan", "InfoTimeSpan", "TimeSpanInfo",
    "TimeSpanDays", "TimeSpanHours", "TimeSpanMinutes", "TimeSpanSeconds", "TimeSpanMilliseconds",
    "TimeSpanTotalDays", "TimeSpanTotalHours", "TimeSpanTotalMinutes", "TimeSpanTotalSeconds",
    "TimeSpanTotalMilliseconds", "TString", "Secs", "DynSizeReserved", "MemoryInfo", "WaitThread",
    "SuspendThread", "ResumeThread", "GetThreadTimes", "GetExitCodeThread", "__TerminateThread",
    "RaiseException", "CanThrow", "SetLastError", "DeRef", "AssignRef", "RefreshAll", "ProvideAll",
    "ProvideAllFunctions", "ProvideAllClasses", "ProvideClass", "SaveAllSources",
    "DeleteAllSources", "CopySource", "RetrieveSource", "IsSource", "DeleteSource", "ImportSource",
    "CompileStoreFunction", "StringExec", "StringExecThread", "StringCompile", "CodeFree",
    "CodeFlags", "GetCode", "GetStrings", "CodeExec", "ThreadExitHook", "CodeExecThread",
    "SetTimerCode", "SetTimerFunction", "FunctionExec", "Thread", "ThreadCount", "StackSize",
    "CodePCount", "CodeParamGet", "CodeSelf", "CodeType", "CodeName", "CodeClass", "CodeLine",
    "CodeLocalNames", "CodeArgNames", "CodeLocalGet", "IsRecursive", "CodePos", "CodeTime",
    "CompileTime", "IsDebugMode", "Verify", "Routine", "hWnd", "Language", "SetLanguage",
    "MemberNames", "InstancePut", "InstanceGet", "FunctionList", "ClassList", "MethodList",
    "SysFunctionList", "SysFunctionComment", "SysFunctionTypeString", "FixedSymbolList",
    "FixedSymbolName", "FixedSymbolComment", "FixedSymbolValue", "CreateFixedSymbol",
    "DeleteFixedSymbol", "IsFixedSymbol", "GlobalAddAtom", "GlobalDeleteAtom", "GlobalGetAtomName",
    "Collect", "CollectCount", "CollectLock", "CollectUnlock", "DynInfo", "PCount", "ParamGet",
    "MCIDeviceList", "waveOutGetNumDevs", "waveInGetNumDevs", "midiOutGetNumDevs",
    "midiInGetNumDevs", "auxGetNumDevs", "GetSystemDefaultLangID", "GetUserDefaultLangID",
    "ProcessorType", "GetVersion", "GetLastError", "GetCurrentProcessId", "GetMainThreadId",
    "IsMainThread", "GetCurrentThreadId",
};

// clang-format on

static_assert(std::size(kTableA) == 264 && std::size(kTableB) == 363);

// The modules that supply records; their order decides nothing but which of two records of the
// same name is taken (the first).
std::vector<std::span<SysfuncRecord>> Suppliers() {
    // A module whose table is not in this list contributes nothing: its names in tables A and B
    // are reported as missing, and its other records are never registered from here. The spans own
    // no records, so the vector can go away while pointers to the records stay good, as long as
    // the modules keep their tables. The sequence here is also the one in which the unlisted
    // records are registered.
    return {ThreadSysfuncTable(), CodeSysfuncTable(),     ArithSysfuncTable(),
            ClassSysfuncTable(),  ExecSysfuncTable(),     ArraySysfuncTable(),
            OutputSysfuncTable(), TextCodeSysfuncTable(), TrimSysfuncTable(),
            SymbolSysfuncTable(), VectorSysfuncTable(),   ColorSysfuncTable(),
            MathSysfuncTable(),   SystemSysfuncTable(),   TypeSysfuncTable(),
            NumberSysfuncTable(), HostSysfuncTable(),     BinarySysfuncTable(),
            NumberTextSysfuncTable(), FilePosSysfuncTable(), FormatSysfuncTable(),
            CaseSysfuncTable(), SubstrSysfuncTable(), SearchSysfuncTable(),
            NumberStrSysfuncTable(), CompareSysfuncTable(), VectorGeometrySysfuncTable(),
            MediaSysfuncTable(), MailSysfuncTable(), CodeHandleSysfuncTable(),
            TimeSysfuncTable(), RegistrySysfuncTable(), ProfileSysfuncTable(),
            FixedSymbolSysfuncTable(), CompileEmitterTable(), FileSysfuncTable(),
            TimerSysfuncTable(), SourceSysfuncTable(), JoystickSysfuncTable(),
            ProgramExecSysfuncTable(), DebugTextSysfuncTable(), MachineSysfuncTable(),
            InternetSysfuncTable(), FindSysfuncTable(), PathSysfuncTable()};
}

// The tables as registered: copies of the supplied heads (their variants stay where the module
// keeps them), contiguous so that the argument-error exits can search them in table order.
struct CGeneralTables {
    // Holds the copied records of table A and table B. A row without a record leaves no gap, so an
    // index here can be lower than the index in the name list: with no record for "Trace",
    // "Warning" would move from 1 to 0.
    std::vector<SysfuncRecord> m_a, m_b;
    // Points at the modules' own records, not at copies, so those records must live as long as
    // this object, which is static.
    std::vector<SysfuncRecord*> m_unlisted;
    // Holds the names of rows that found no record, those of table A before those of table B
    // because A is filled first.
    std::vector<std::string> m_missing;
};

// Works in three passes: index the supplied records by name, fill both tables from the index while
// marking what they use, then collect what was left unmarked. The last pass must come after both
// fills, or records named only by table B would count as unlisted and be registered twice.
CGeneralTables Build() {
    // Each name's first record, and whether a row of the tables names it.
    struct CSupplied {
        // The first supplier's record of this name; a later record of the same name is dropped
        // altogether and does not reach the unlisted ones either.
        SysfuncRecord* m_pRecord;
        bool m_bListed;
    };
    std::vector<std::span<SysfuncRecord>> suppliers = Suppliers();
    // This total is an upper bound for the map and the order list, since nameless records and
    // repeated names add no entry.
    size_t nRecords = 0;
    for (std::span<SysfuncRecord> table : suppliers) nRecords += table.size();
    std::unordered_map<std::string_view, CSupplied> supplied;
    supplied.reserve(nRecords);
    // The map's entries stay where they are while it grows.
    std::vector<const CSupplied*> order;
    // The map iterates in no defined order, so this list remembers the order of first appearance
    // and makes the registration of unlisted records repeatable.
    order.reserve(nRecords);
    for (std::span<SysfuncRecord> table : suppliers) {
        for (SysfuncRecord& record : table) {
            // A record without a name has no key, and a string_view must not be built from a null
            // pointer.
            if (!record.m_pszName) continue;
            // The key borrows the characters of the record's name, which therefore must not change
            // while the map is in use. If the name is present already, emplace leaves the first
            // entry untouched and bNew is false.
            auto [it, bNew] = supplied.emplace(record.m_pszName, CSupplied{&record, false});
            if (bNew) order.push_back(&it->second);
        }
    }

    CGeneralTables tables;
    // Appends one record for each name that can be resolved and notes the others, without stopping
    // at a missing one. It marks entries in the shared map, so both calls together decide what
    // counts as listed.
    auto fill = [&](std::span<const char* const> names, std::vector<SysfuncRecord>& out) {
        out.reserve(names.size());
        for (const char* pszName : names) {
            auto it = supplied.find(pszName);
            // The mark is set before the alias is redirected, so a supplied record named "Ed"
            // would count as listed and not turn up among the unlisted ones, although the row
            // takes its content from RaiseEditor.
            if (it != supplied.end()) it->second.m_bListed = true;
            // Ed is RaiseEditor under a short name.
            bool bAlias = std::string_view(pszName) == "Ed";
            if (bAlias) it = supplied.find("RaiseEditor");
            // For the row "Ed" this tests whether RaiseEditor was found; if not, the row is
            // reported under its own name, "Ed".
            if (it == supplied.end()) {
                tables.m_missing.emplace_back(pszName);
                continue;
            }
            // Copying lets the alias below change its name and help text while the module's own
            // record keeps both.
            out.push_back(*it->second.m_pRecord);
            if (bAlias) {
                out.back().m_pszName = "Ed";
                out.back().m_pszHelp = "(...) opens the editor\nsee RaiseEditor()";
            }
        }
    };
    fill(kTableA, tables.m_a);
    fill(kTableB, tables.m_b);
    // Runs through the names in supplier order and keeps those that no row of either table marked.
    for (const CSupplied* pSupplied : order)
        if (!pSupplied->m_bListed) tables.m_unlisted.push_back(pSupplied->m_pRecord);
    return tables;
}

// The build waits for the first call, and the language guarantees that it runs once even if
// several threads arrive together. Later calls return the same object, so the addresses of the
// copied records hold as long as nothing resizes the vectors.
CGeneralTables& Tables() {
    static CGeneralTables tables = Build();
    return tables;
}

// Each X line of the include file becomes one initializer, so the order of the lines there is the
// order of the array. The array is not const because it is handed out as a span of writable
// records.
FixedSymbolRecord g_constants[] = {
#define X(name, value, comment) {name, value, comment},
#include "script/sysfuncs/core/GeneralConstants.inc"
#undef X
};

}  // namespace

// Gives the full lists as written, including rows without a record, so the result can be longer
// than the table that is registered. Any other table value gives an empty span.
std::span<const char* const> GeneralTableNames(ESysfuncCheckedTable which) {
    if (which == ESysfuncCheckedTable::GeneralA) return kTableA;
    if (which == ESysfuncCheckedTable::GeneralB) return kTableB;
    return {};
}

// May be called before the registration, in which case it triggers the build itself. The caller
// gets a copy of the list; an empty one means that every row found its record.
std::vector<std::string> GeneralTableMissingRows() { return Tables().m_missing; }

// The two tables go in as whole blocks under their table value, while the unlisted records follow
// one by one without such a value.
void RegisterGeneralTables() {
    CGeneralTables& tables = Tables();
    SysfuncRegisterTable(tables.m_a, ESysfuncCheckedTable::GeneralA);
    SysfuncRegisterTable(tables.m_b, ESysfuncCheckedTable::GeneralB);
    for (SysfuncRecord* pRecord : tables.m_unlisted) SysfuncRegister(*pRecord);
}

std::span<FixedSymbolRecord> GeneralConstants() { return g_constants; }
