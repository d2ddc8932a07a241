// Sizes and positions are unsigned 64-bit numbers, given to scripts as an INT below 2^31 and as
// the exact REAL from there on. Every failure gives -1, never a REAL made of an all-ones word.
#include "script/sysfuncs/files/FilePosSysfuncs.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/program/StartupChecks.h"
#include "platform/process/LastError.h"
#include "platform/text/Text1252.h"
#include "script/compiler/Routine.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/NumberArgs.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/ScriptFile.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
using namespace sim;

namespace {

constexpr uint32_t kStringMask[] = {kPolyString};
constexpr uint32_t kPointerMask[] = {kPolyPointer};
// GetFileSize takes either a name or a handle, so both tags are accepted here and the handler
// tells them apart.
constexpr uint32_t kFileMask[] = {kPolyString | kPolyPointer};
constexpr uint32_t kSizeResult = kResultPrimitive | kResultMinus1 | kPolyInt;

const CPoly kNone = CPoly::Int(-1);

// An empty optional stands for a failed query and becomes -1, which no real size can be mistaken
// for.
CPoly FromSize(const std::optional<uint64_t>& nSize) { return nSize ? IntOrReal(*nSize) : kNone; }

// ---- the program file ----

const CArgCheck kAppNameCheck{"AppName", "() full path of the program file\nsee ExeName()",
                              nullptr, 0, kResultPrimitive | kPolyString};
const CArgCheck kExeNameCheck{"ExeName", "() full path of the program file\nsee AppName()",
                              nullptr, 0, kResultPrimitive | kPolyString};

// Serves both AppName and ExeName. A search by this handler therefore gives one record for the two
// names, the one with the lower atom.
CPoly SfAppName(RuntimeThread& thread, CPoly*, uint32_t) {
    std::string strPath = platform::Utf8ToAnsi(ProgramFilePath().string());
    // The room is taken from the converted text, not from the UTF-8 path: a character of several
    // UTF-8 bytes can become a single byte, so the two lengths may differ.
    char* pChars = NewChars(thread, strPath.size());
    if (!strPath.empty()) std::memcpy(pChars, strPath.data(), strPath.size());
    return CPoly::String(pChars, uint32_t(strPath.size()));
}

const CArgCheck kGetEnvCheck{"getenv", "(sVar) value of the environment variable <sVar>\n"
                                       "disabled\nsee putenv()",
                             kStringMask, 1, kResultPrimitive | kPolyString};

// Disabled: the environment is never read, the attempt is reported with the name asked for.
CPoly SfGetEnv(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    return RestrictedPrimitiveExit(thread, SfGetEnv, pArgs, nArgs);
}

// ---- sizes ----

const CArgCheck kGetFileSizeCheck{"GetFileSize",
                                  "(xFile) size of the open file <xFile> or of the file named "
                                  "<xFile>\n-1 when it cannot be opened\nsee GetCompressedFileSize(), "
                                  "FEnd(), FOpen()",
                                  kFileMask, 1, kSizeResult};
const CArgCheck kCompressedSizeCheck{"GetCompressedFileSize",
                                     "(sFile) bytes the file <sFile> occupies on its volume\n-1 "
                                     "when it cannot be found\nsee GetFileSize()",
                                     kStringMask, 1, kSizeResult};

// A handle answers for its open file; a name is guarded as a path and then asked about.
CPoly SfGetFileSize(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The name goes through CheckPathAccess first, and the size is asked for the path the guard
    // returns, not for the script's text.
    if (pArgs[0].m_nTag == kPolyString)
        return FromSize(platform::PlainFileSize(CheckPathAccess(pArgs[0].Chars()).string()));
    // The tag is tested before the pointer class, because a class has meaning for a pointer value
    // alone. Each test has its own report: a wrong type here, a pointer of another class below.
    if (pArgs[0].m_nTag != kPolyPointer) return ArgErrorExit(thread, kGetFileSizeCheck, pArgs, 1);
    if (pArgs[0].PtrClass() != kAtomFileHandle)
        return PtrClassErrorExit(thread, kGetFileSizeCheck, pArgs[0], 1, kAtomFileHandle);
    // The shared pointer keeps the file object alive until the call returns, even if the handle is
    // closed meanwhile.
    std::shared_ptr<platform::File> pFile = FileOfHandle(pArgs[0]);
    if (!pFile) return kNone;
    try {
        // A length of 1,000 comes back as an INT, one of 3,000,000,000 as a REAL, since it lies
        // above the INT range.
        return IntOrReal(pFile->GetLength());
    } catch (const platform::FileException& e) {
        // The result is -1 for every cause, so the system's error number is kept as the last error
        // for whoever wants to know why.
        platform::SetLastError(e.OsError());
        return kNone;
    }
}

CPoly SfGetCompressedFileSize(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Unlike GetFileSize this one takes no handle: the space on the volume is asked for by path.
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, kCompressedSizeCheck, pArgs, 1);
    return FromSize(
        platform::PlainFileAllocatedSize(CheckPathAccess(pArgs[0].Chars()).string()));
}

// ---- positions ----

struct CPositioner {
    // Kept together with the origin so that one template argument gives SfPosition both the move
    // to make and the check to quote in its errors.
    CArgCheck m_check;
    int m_nFrom;  // platform::File::begin, current or end
};

// A distance of 0 from the start, the current position or the end.
template <const CPositioner& F>
CPoly SfPosition(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Each constant makes a separate function, so FTell, FRewind and FEnd have different handler
    // addresses and a search by handler finds the right record for each.
    if (pArgs[0].m_nTag != kPolyPointer) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    if (pArgs[0].PtrClass() != kAtomFileHandle)
        return PtrClassErrorExit(thread, F.m_check, pArgs[0], 1, kAtomFileHandle);
    std::shared_ptr<platform::File> pFile = FileOfHandle(pArgs[0]);
    if (!pFile) return kNone;
    try {
        // Seek returns the position after the move. For a file of 500 bytes standing at 120, FTell
        // gives 120 and moves nothing, FRewind gives 0 and FEnd gives 500.
        return IntOrReal(pFile->Seek(0, F.m_nFrom));
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return kNone;
    }
}

// These constants need static storage, as they have at namespace scope, because SfPosition takes
// them by reference as a template argument.
constexpr CPositioner kFTell{{"FTell", "(FileHandle) current position in the open file\n-1 on "
                                       "failure\nsee FSeek(), FRewind(), FEnd()",
                              kPointerMask, 1, kSizeResult},
                             platform::File::current};
constexpr CPositioner kFRewind{{"FRewind", "(FileHandle) moves to the start of the open file, "
                                           "result is 0\n-1 on failure\nsee FSeek(), FTell(), "
                                           "FEnd()",
                                kPointerMask, 1, kSizeResult},
                               platform::File::begin};
constexpr CPositioner kFEnd{{"FEnd", "(FileHandle) moves to the end of the open file, result is "
                                     "its length\n-1 on failure\nsee FSeek(), FTell(), FRewind()",
                             kPointerMask, 1, kSizeResult},
                            platform::File::end};

SysfuncRecord Record(const CArgCheck& check, SysfuncHandler pHandler, uint8_t nClass) {
    // The capability class is not part of a CArgCheck, so it is added to the finished record here.
    SysfuncRecord record = SysfuncPrimitiveRecord(check, pHandler);
    record.m_nClass = nClass;
    return record;
}

}  // namespace

std::span<SysfuncRecord> FilePosSysfuncTable() {
    // Built on the first call and the same storage ever after. It has to be static and writable:
    // the registry keeps pointers to these records and fills in their folders.
    static SysfuncRecord table[] = {
        Record(kAppNameCheck, SfAppName, CAP_QUERY),
        Record(kExeNameCheck, SfAppName, CAP_QUERY),
        Record(kGetEnvCheck, SfGetEnv, CAP_DISABLED | CAP_QUERY),
        Record(kGetFileSizeCheck, SfGetFileSize, CAP_QUERY),
        Record(kCompressedSizeCheck, SfGetCompressedFileSize, CAP_QUERY),
        Record(kFTell.m_check, SfPosition<kFTell>, 0),
        Record(kFRewind.m_check, SfPosition<kFRewind>, 0),
        Record(kFEnd.m_check, SfPosition<kFEnd>, 0),
    };
    return table;
}
