// Every name passes a path guard before the host sees it, and every handle is looked up in the
// handle table with its class, so a forged, closed or mistyped handle never reaches a file.
#include "script/sysfuncs/files/FileSysfuncs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/ports/ScriptPort.h"
#include "platform/files/File.h"
#include "platform/process/LastError.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/NumberArgs.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/TimeZoneBias.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/ScriptFile.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
using namespace sim;
using platform::File;
namespace fs = std::filesystem;

namespace {

using FilePtr = std::shared_ptr<File>;

// These are Windows error numbers handed to platform::SetLastError as they stand, so their values
// must not be changed.
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorNotSameDevice = 17;
constexpr uint32_t kErrorHandleEof = 38;
constexpr uint32_t kErrorHandleDiskFull = 39;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInvalidParameter = 87;

// Access and sharing bits as FOpen and FCreate take them from the script. AccessOf and ShareOf
// translate them into File's mode flags; FileStr and StrFile take File's own flags instead, so the
// two sets must not be mixed.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kShareWrite = 2;
constexpr int32_t kFileCurrent = 1;
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kMoveReplaceExisting = 1;
constexpr uint32_t kMoveCopyAllowed = 2;
constexpr uint32_t kMoveDelayUntilReboot = 4;
constexpr uint32_t kMoveWriteThrough = 8;
// Does two jobs: the value of a handle whose open failed, and the first position that FSeek
// refuses.
constexpr uint32_t kInvalidHandleValue = 0xFFFFFFFFu;
constexpr uint32_t kFileTypeUnknown = 0;
constexpr uint32_t kFileTypeDisk = 1;
constexpr uint32_t kFileTypeChar = 2;
constexpr uint32_t kFileTypePipe = 3;

// The mode bits of the class library that a script may give; creating is never the script's.
constexpr uint32_t kScriptModeMask =
    File::kAccessMask | File::kShareMask | File::modeNoInherit | File::modeNoTruncate;
constexpr size_t kJoinedLineMax = 128;
constexpr int32_t kLineMaxDefault = 256;
// ReadUpTo grows its buffer by this much at a time, and CopyPlainFile takes a block shorter than
// this as the end of the source.
constexpr size_t kReadChunk = 65536;
constexpr double kTimeLimit = 9.2e18;  // beyond it a time does not round into 64 bits

// ArgsFit recognises a BOOL place by comparing with exactly this mask. A table row that builds its
// BOOL mask differently would be checked there as well as in BoolArg.
constexpr uint32_t kBoolArg = kPolyBool | kPolyMaskNil;
constexpr uint32_t kOptNumber = kPolyNumber | kPolyMaskNil;

bool Given(const CPoly& v) { return !v.IsNil(); }
int32_t IntArg(CPoly v) { return v.GetInt(); }

// The arguments from nFrom on fit the record's masks; otherwise the argument-type report. BOOL
// places are left to BoolArg, which reports in its own way.
bool ArgsFit(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs, uint32_t nFrom = 0) {
    // The masks come from the handler's own registered record, so the table at the end of the file
    // is the one place that defines them. A handler without a record has no masks to break and
    // passes.
    const SysfuncRecord* pRecord = SysfuncFindByHandler(pHandler);
    if (!pRecord) return true;
    // The record holds ten masks, so later arguments go unchecked, as do any beyond its maximum.
    uint32_t nChecked = std::min<uint32_t>({nArgs, pRecord->m_nMaxArgs, kSysfuncArgMasks});
    for (uint32_t i = nFrom; i < nChecked; ++i) {
        uint32_t nMask = pRecord->m_aArgMasks[i];
        if (nMask == 0 || nMask == kBoolArg) continue;
        // NIL fits where the mask carries the NIL bit, any other value where it shares a tag with
        // the mask. With FOpen's masks a NIL access mode passes, while a NIL file name is
        // reported.
        bool bFits = pArgs[i].IsNil() ? (nMask & kPolyMaskNil) != 0 : (nMask & pArgs[i].m_nTag) != 0;
        if (!bFits) {
            SysfuncArgTypeError(pHandler, pArgs, nArgs);
            return false;
        }
    }
    return true;
}

constexpr auto* HandleArg = &FileHandleArg;

CPoly MakeString(RuntimeThread& thread, std::string_view text) {
    // Empty text gets the ready-made empty string, so nothing is taken from the thread's heap and
    // memcpy never sees a length of 0.
    if (text.empty()) return EmptyStringValue();
    char* p = NewChars(thread, text.size());
    std::memcpy(p, text.data(), text.size());
    return CPoly::String(p, uint32_t(text.size()));
}

// A STRING's own bytes, any other value its printable text (copied: the text may live in the
// thread's scratch buffer).
std::string TextArg(const CPoly& v) {
    CStringSpan span = v.AsStringSpan();
    return std::string(span.m_pChars, span.m_nLength);
}

// The text cut to nLength when that, read unsigned, is shorter: a negative one keeps it whole.
void CutTo(std::string& text, const CPoly& nLength) {
    if (!Given(nLength)) return;
    // As an unsigned number -1 becomes 4294967295, which is not less than the size, so the text
    // stays whole. A length of 3 cuts "abcdef" to "abc".
    uint32_t n = uint32_t(IntArg(nLength));
    if (n < text.size()) text.resize(n);
}

// Up to n bytes at the file pointer, read in blocks so that a large count allocates only what
// the file gives.
std::string ReadUpTo(File& file, uint64_t n) {
    std::string buffer;
    while (buffer.size() < n) {
        size_t nOld = buffer.size();
        // For n = 100000 the blocks are 65536 and 34464 bytes, and the loop condition ends the
        // reading exactly at n.
        size_t nBlock = size_t(std::min<uint64_t>(n - nOld, kReadChunk));
        buffer.resize(nOld + nBlock);
        size_t nRead = file.Read(buffer.data() + nOld, nBlock);
        // Takes back the part of the block that was not filled; otherwise zero bytes would follow
        // the data at the end of the file.
        buffer.resize(nOld + nRead);
        // A read shorter than asked for counts as the end of the file.
        if (nRead < nBlock) break;
    }
    return buffer;
}

// The most characters one string of the thread's heap can ever hold. A read beyond it could
// never become a result, so it is never read into memory.
uint64_t HeapStringRoom(const RuntimeThread& thread) {
    // A block for an empty string is pure overhead, so the rest of the reserve is what characters
    // can use. A reserve no larger than the overhead gives 0 instead of wrapping round.
    const uint64_t nOverhead = StringBlockSize(0);
    return thread.m_heapReserve > nOverhead ? thread.m_heapReserve - nOverhead : 0;
}

// One write; a short one sets 39. The bytes written; 0 with the host's error when it failed.
size_t WriteOnce(File& file, std::string_view text, bool* pbFailed = nullptr) {
    try {
        // WritePart reports a partial write by its count. Since 0 can mean a failure or simply
        // nothing to write, a caller that must know the difference passes pbFailed.
        size_t n = file.WritePart(text.data(), text.size());
        if (n < text.size()) platform::SetLastError(kErrorHandleDiskFull);
        return n;
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        if (pbFailed) *pbFailed = true;
        return 0;
    }
}

uint32_t AccessOf(uint32_t nAccess) {
    bool bRead = (nAccess & kGenericRead) != 0;
    bool bWrite = (nAccess & kGenericWrite) != 0;
    if (bRead && bWrite) return File::modeReadWrite;
    if (bWrite) return File::modeWrite;
    return File::modeRead;  // also for no access at all: the host opens nothing without one
}

uint32_t ShareOf(uint32_t nShare) {
    // The script says what others may do, File's flags say what they may not, so the two cross
    // over: FILE_SHARE_READ alone becomes shareDenyWrite. No bit at all gives exclusive use.
    switch (nShare & (kShareRead | kShareWrite)) {
        case kShareRead: return File::shareDenyWrite;
        case kShareWrite: return File::shareDenyRead;
        case kShareRead | kShareWrite: return File::shareDenyNone;
        default: return File::shareExclusive;
    }
}

CPoly HandleValue(uint32_t nValue) { return CPoly::Pointer(nValue, kAtomFileHandle); }

// A FILE_HANDLE of the new open, or INVALID_HANDLE_VALUE with the host's error.
CPoly OpenHandle(const fs::path& host, uint32_t nFlags) {
    auto pFile = std::make_unique<File>();
    // Passed to Open to receive the reason for a failure, so that a file that cannot be opened
    // comes back as a plain false here.
    platform::FileException error;
    if (!pFile->Open(host.string(), nFlags, &error)) {
        platform::SetLastError(error.OsError());
        return HandleValue(kInvalidHandleValue);
    }
    CPoly handle = NewFileHandle(std::move(pFile));
    // NIL means that no handle was given out. The caller still gets a pointer of the file-handle
    // class, with INVALID_HANDLE_VALUE, so a script tests one value for both kinds of failure.
    if (handle.IsNil()) {
        platform::SetLastError(kErrorTooManyOpenFiles);
        return HandleValue(kInvalidHandleValue);
    }
    return handle;
}

// The file of an xFile argument: opened by name with nFlags after the guard, or the open file of
// a handle. Null after a report or a failed open (with its last error).
struct CFileArg {
    // Holds a file opened by name, which closes when this object goes. m_pShared instead keeps the
    // file behind a handle alive for the call. m_pFile points to whichever is in use, possibly
    // into this very object, so a filled CFileArg must stay where it is.
    std::optional<File> m_own;
    FilePtr m_pShared;
    File* m_pFile = nullptr;
    bool m_bName = false;
};

template <class Guard>
bool OpenFileArg(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs, uint32_t nIndex,
                 uint32_t nFlags, Guard guard, CFileArg& arg) {
    const CPoly& x = pArgs[nIndex];
    if (x.m_nTag == kPolyString) {
        // The caller chooses the guard, and Open sees its result rather than the script's text.
        fs::path host = guard(x.Chars());
        arg.m_bName = true;
        platform::FileException error;
        arg.m_own.emplace();
        if (!arg.m_own->Open(host.string(), nFlags, &error)) {
            platform::SetLastError(error.OsError());
            return false;
        }
        arg.m_pFile = &*arg.m_own;
        return true;
    }
    // A handle's file is already open, so nFlags and the guard play no part. HandleArg has made
    // its report when it gives null, and the caller just returns its failure value.
    arg.m_pShared = HandleArg(pHandler, pArgs, nArgs, nIndex, true);
    arg.m_pFile = arg.m_pShared.get();
    return arg.m_pFile != nullptr;
}

// ---- whole files ----

CPoly SfFileStr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(SfFileStr, pArgs, nArgs)) return EmptyStringValue();
    // The script's bits are masked, so a mode that asks for creating a file loses that part and
    // the open fails for a missing file.
    uint32_t nMode = Given(pArgs[3]) ? uint32_t(IntArg(pArgs[3])) & kScriptModeMask : File::modeRead;
    CFileArg arg;
    if (!OpenFileArg(SfFileStr, pArgs, nArgs, 0, nMode, CheckPathAccess, arg))
        return EmptyStringValue();
    File& file = *arg.m_pFile;
    // Errors of the file object from here on end the call as the script's run-time exception.
    // The whole length: cut to 32 bits, a file of 4 GB and more would read as a small one.
    uint64_t nLength = file.GetLength();
    // A file of 1000 bytes opened by name with offset -100 is placed at 900, leaving 100 bytes to
    // read. A handle standing at 200 with offset 50 goes to 250 and leaves 750. A negative offset
    // on a handle moves back from its current position, not from the end.
    if (Given(pArgs[2])) {
        int32_t nOffset = IntArg(pArgs[2]);
        uint64_t nPos;
        if (arg.m_bName && nOffset < 0)
            nPos = file.Seek(nOffset, File::end);
        else if (nOffset != 0)
            nPos = file.Seek(nOffset, File::current);
        else
            nPos = file.GetPosition();
        // At or past the end there is nothing to read. Returning here also keeps the unsigned
        // subtraction below from wrapping round.
        if (nPos >= nLength) return EmptyStringValue();
        if (nPos > 0) nLength -= nPos;
    }
    // The length is read as unsigned: 10 limits the result to ten bytes, while -1 becomes
    // 4294967295 and leaves any smaller length as it is.
    if (Given(pArgs[1])) nLength = std::min<uint64_t>(nLength, uint32_t(IntArg(pArgs[1])));
    // A result cut short would look like the whole file: what cannot be held is refused.
    if (nLength > HeapStringRoom(thread)) {
        std::string strText = "Sysfunc 'FileStr': " + std::to_string(nLength) +
                              " bytes are more than a string can hold (" +
                              std::to_string(HeapStringRoom(thread)) + ")";
        ScriptPort()->RunTimeError(strText.c_str());
        return EmptyStringValue();
    }
    return MakeString(thread, ReadUpTo(file, nLength));
}

CPoly SfStrFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(SfStrFile, pArgs, nArgs)) return CPoly::Int(0);
    int32_t nStyle = IntArg(pArgs[2]);
    bool bOffset = Given(pArgs[3]);
    int32_t nOffset = IntArg(pArgs[3]);
    bool bTrunc = BoolArg(pArgs[4]);
    bool bModeGiven = Given(pArgs[5]);
    // The script's mode bits are masked here as well; creating is decided by nStyle alone, further
    // down.
    uint32_t nMode = bModeGiven ? uint32_t(IntArg(pArgs[5])) & kScriptModeMask : File::modeWrite;

    CFileArg arg;
    const CPoly& x = pArgs[1];
    if (x.m_nTag == kPolyString) {
        std::string host = CheckWriteAccess(x.Chars()).string();
        arg.m_bName = true;
        arg.m_own.emplace();
        platform::FileException error;
        bool bOpen = false;
        // Append first tries the existing file. When that open fails, nStyle becomes 0, so the
        // create branch below runs and the later positioning treats the file as a new one.
        if (nStyle == 2) {
            bOpen = arg.m_own->Open(host, nMode, &error);
            if (!bOpen) nStyle = 0;  // appending to a missing file creates it
        }
        // Style 0 creates the file or empties an existing one. Other styles than 0 and 2 need a
        // file that is there. An append that has succeeded skips both branches, because nStyle is
        // still 2.
        if (nStyle == 0)
            bOpen = arg.m_own->Open(host, nMode | File::modeCreate, &error);
        else if (nStyle != 2)
            bOpen = arg.m_own->Open(host, nMode, &error);
        if (!bOpen) {
            platform::SetLastError(error.OsError());
            return CPoly::Int(0);
        }
        arg.m_pFile = &*arg.m_own;
    } else {
        arg.m_pShared = HandleArg(SfStrFile, pArgs, nArgs, 1, true);
        if (!arg.m_pShared) return CPoly::Int(0);
        arg.m_pFile = arg.m_pShared.get();
    }
    File& file = *arg.m_pFile;
    // Without an offset, text goes to the end when appending, for a handle, and when a mode is
    // given with a style other than create. Otherwise writing begins at the start: style 1 with a
    // bare name puts "ab" over the first two bytes and leaves the rest of the file in place.
    if (!bOffset) {
        if (nStyle == 2 || !arg.m_bName || (bModeGiven && nStyle != 0)) file.SeekToEnd();
    } else if (nStyle == 2 || (arg.m_bName && nOffset < 0)) {
        // Counts from the end: with offset -4 on a file of 10 bytes the text begins at 6.
        file.Seek(nOffset, File::end);
    } else if (nOffset != 0) {
        // For a file just opened by name the current position is the start, so a positive offset
        // counts from there. For a handle it counts from where the file stands, and offset 0 means
        // exactly that place.
        file.Seek(nOffset, File::current);
    }
    std::string text = TextArg(pArgs[0]);
    // There is no catch here, so a failed write leaves through the exception and does not become a
    // return value.
    file.Write(text.data(), text.size());
    // Cuts after the text just written: three bytes written at the start of a ten-byte file leave
    // a file of three bytes.
    if (bTrunc) file.SetLength(file.GetPosition());
    return IntOrReal(text.size());
}

// ---- open files ----

CPoly SfFOpen(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // An argument error gives a handle of value 0, unlike a failed open, which gives
    // INVALID_HANDLE_VALUE.
    if (!ArgsFit(SfFOpen, pArgs, nArgs)) return HandleValue(0);
    // The write guard applies whatever access is asked for, even when the script wants to read and
    // nothing more.
    fs::path host = CheckWriteAccess(pArgs[0].Chars());
    uint32_t nAccess =
        Given(pArgs[1]) ? uint32_t(IntArg(pArgs[1])) : kGenericRead | kGenericWrite;
    uint32_t nShare = uint32_t(IntArg(pArgs[2]));
    // No create flag is set here, so a missing file makes the open fail; making files is left to
    // FCreate.
    return OpenHandle(host, AccessOf(nAccess) | ShareOf(nShare));
}

CPoly SfFCreate(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(SfFCreate, pArgs, nArgs)) return HandleValue(0);
    fs::path host = CheckWriteAccess(pArgs[0].Chars());
    // Of these attributes READONLY is the one acted upon, after the open. The others are accepted
    // and have no effect.
    uint32_t nAttr = Given(pArgs[1]) ? uint32_t(IntArg(pArgs[1])) : kAttrNormal;
    uint32_t nAccess =
        Given(pArgs[2]) ? uint32_t(IntArg(pArgs[2])) : kGenericRead | kGenericWrite;
    uint32_t nShare = uint32_t(IntArg(pArgs[3]));
    bool bFailIfExists = BoolArg(pArgs[4]);
    // modeCreate alone empties a file that exists; modeCreateNew added to it makes the open fail
    // instead and leaves that file as it was.
    uint32_t nFlags = AccessOf(nAccess) | ShareOf(nShare) | File::modeCreate |
                      (bFailIfExists ? File::modeCreateNew : 0);
    CPoly handle = OpenHandle(host, nFlags);
    // The open descriptor keeps its right to write; only later opens meet the read-only file.
    if (handle.PtrValue() != kInvalidHandleValue && (nAttr & kAttrReadOnly))
        platform::SetFileWritable(host.string(), false);
    return handle;
}

CPoly SfFClose(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // The lookup comes first so that a bad argument gets its report; CloseFileHandle then works on
    // a value known to name an open file.
    if (!HandleArg(SfFClose, pArgs, nArgs, 0, false)) return CPoly::Bool(0);
    return CPoly::Bool(CloseFileHandle(pArgs[0]));
}

// The file of a tag-only handle, with the remaining arguments checked.
FilePtr TagHandle(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs) {
    // The handle is checked before the other arguments, and ArgsFit starts at 1 because HandleArg
    // has already dealt with argument 0. StrictHandle does it the other way round and checks the
    // masks of all arguments first.
    FilePtr pFile = HandleArg(pHandler, pArgs, nArgs, 0, false);
    if (pFile && !ArgsFit(pHandler, pArgs, nArgs, 1)) return nullptr;
    return pFile;
}

// FALSE with the host's error when the operation throws.
template <class Op>
CPoly BoolOp(const FilePtr& pFile, Op op) {
    // A null pointer means the argument error has been reported already, so FALSE is returned
    // without touching the last error.
    if (!pFile) return CPoly::Bool(0);
    try {
        op(*pFile);
        return CPoly::Bool(1);
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return CPoly::Bool(0);
    }
}

CPoly SfFFlush(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    return BoolOp(TagHandle(SfFFlush, pArgs, nArgs), [](File& file) { file.Flush(); });
}

CPoly SfFTrunc(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    return BoolOp(TagHandle(SfFTrunc, pArgs, nArgs),
                  [](File& file) { file.SetLength(file.GetPosition()); });
}

CPoly SfFChSize(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    FilePtr pFile = TagHandle(SfFChSize, pArgs, nArgs);
    // Argument 1 is known to be a number once TagHandle has given a file, so it is not converted
    // before that.
    int32_t n = pFile ? IntArg(pArgs[1]) : 0;
    // Seek returns the position it reached, which serves as the new length, so FChSize(h, 100)
    // leaves a file of 100 bytes standing at 100.
    return BoolOp(pFile, [n](File& file) { file.SetLength(file.Seek(n, File::begin)); });
}

// The strict handle of the read functions, with the remaining arguments checked.
FilePtr StrictHandle(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pHandler, pArgs, nArgs)) return nullptr;
    return HandleArg(pHandler, pArgs, nArgs, 0, true);
}

CPoly SfFReadStr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    FilePtr pFile = StrictHandle(SfFReadStr, pArgs, nArgs);
    if (!pFile) return EmptyStringValue();
    int32_t n = IntArg(pArgs[1]);
    // Asking for nothing is no error: the file is not read and the last error stays as it was.
    if (n == 0) return EmptyStringValue();
    // A negative count would be a read of nearly 4 GB.
    if (n < 0) {
        SysfuncArgTypeError(SfFReadStr, pArgs, nArgs);
        return EmptyStringValue();
    }
    // As many as a string can hold; the file pointer stays after them, so the rest is read next.
    uint64_t nWant = std::min<uint64_t>(uint32_t(n), HeapStringRoom(thread));
    try {
        return MakeString(thread, ReadUpTo(*pFile, nWant));
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return EmptyStringValue();
    }
}

// One block read; the file pointer goes back to just after the line end, so the next call
// starts there.
CPoly SfFReadLine(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    FilePtr pFile = StrictHandle(SfFReadLine, pArgs, nArgs);
    if (!pFile) return EmptyStringValue();
    // The count covers the line end too, so with the default of 256 a line of up to 254 characters
    // and its CR LF fit into one read.
    int32_t n = Given(pArgs[1]) ? IntArg(pArgs[1]) : kLineMaxDefault;
    if (n <= 0) {
        SysfuncArgTypeError(SfFReadLine, pArgs, nArgs);
        return EmptyStringValue();
    }
    std::string block;
    try {
        // A longer line comes in pieces, as one longer than nMaxLength does.
        block = ReadUpTo(*pFile, std::min<uint64_t>(uint32_t(n), HeapStringRoom(thread)));
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return EmptyStringValue();
    }
    // A blank line gives an empty string as well, but its line end has been read and it does not
    // set this error. That is how a script can tell the end of the file from a blank line.
    if (block.empty()) {
        platform::SetLastError(kErrorHandleEof);
        return EmptyStringValue();
    }
    CLineSplit line = SplitLine(block);
    try {
        // With the block "ab\r\ncdef" the text is 2 bytes long and 4 bytes are used, so the
        // pointer goes back by 4 and the next call begins at "cdef".
        int64_t nMove = -int64_t(block.size() - line.m_nUsed);
        char c = 0;
        // A CR in the last place of the block may be half of a CR LF, so one more byte is read. An
        // LF is swallowed with the line; any other byte is given back by moving 1 back. The whole
        // block counts as used in this case, so nMove was 0 and nothing is lost by replacing it.
        // At the end of the file no byte comes and no move is needed.
        if (line.m_bCrAtEnd && pFile->Read(&c, 1) == 1 && c != '\n') nMove = -1;
        if (nMove != 0) pFile->Seek(nMove, File::current);
    } catch (const platform::FileException& e) {
        // The line has been read by now, so it is still returned and the failed repositioning
        // shows in the last error alone.
        platform::SetLastError(e.OsError());
    }
    return MakeString(thread, std::string_view(block).substr(0, line.m_nText));
}

CPoly SfFWrite(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    FilePtr pFile = TagHandle(SfFWrite, pArgs, nArgs);
    if (!pFile) return CPoly::Int(0);
    std::string text = TextArg(pArgs[1]);
    // The cut applies to the printable text, so for a number nLength counts the digits written,
    // not the bytes of its value.
    CutTo(text, pArgs[2]);
    return IntOrReal(WriteOnce(*pFile, text));
}

// A short line goes out in one write with its separator; a long one in two, the separator
// skipped only after a short first write.
CPoly SfFWriteLine(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    FilePtr pFile = TagHandle(SfFWriteLine, pArgs, nArgs);
    if (!pFile) return CPoly::Int(0);
    std::string text = TextArg(pArgs[1]);
    CutTo(text, pArgs[2]);
    // Any value that is not a STRING, NIL included, gives CR LF. An empty STRING is respected and
    // writes no separator.
    std::string separator = pArgs[3].m_nTag == kPolyString ? std::string(TextOf(pArgs[3])) : "\r\n";
    // With CR LF, 126 characters make 128 and go out in one write, while 127 make 129 and go out
    // in two. The result counts the separator's bytes in both cases.
    if (text.size() + separator.size() <= kJoinedLineMax)
        return IntOrReal(WriteOnce(*pFile, text + separator));
    bool bFailed = false;
    size_t n = WriteOnce(*pFile, text, &bFailed);
    // bFailed is needed because a failed write also gives 0, which would otherwise look like a
    // short write of a text that is not empty.
    if (bFailed || n == text.size()) n += WriteOnce(*pFile, separator);
    return IntOrReal(n);
}

// Positions are 32 bits: a move that would end beyond them fails and leaves the pointer.
CPoly SfFSeek(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    FilePtr pFile = TagHandle(SfFSeek, pArgs, nArgs);
    if (!pFile) return CPoly::Int(-1);
    int32_t nOffset = IntArg(pArgs[1]);
    int32_t nFrom = Given(pArgs[2]) ? IntArg(pArgs[2]) : kFileCurrent;
    try {
        // Read before the move, since it is the only way back if the new position turns out to be
        // too large.
        uint64_t nOld = pFile->GetPosition();
        uint64_t nPos = pFile->Seek(nOffset, nFrom);
        // 4294967294 is the last position accepted. The next one has the value of
        // INVALID_HANDLE_VALUE, so the old position is restored and the call fails with error 87.
        if (nPos >= kInvalidHandleValue) {
            pFile->Seek(int64_t(nOld), File::begin);
            platform::SetLastError(kErrorInvalidParameter);
            return CPoly::Int(-1);
        }
        return IntOrReal(nPos);
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return CPoly::Int(-1);
    }
}

// ---- file management ----

// Deletes a file (never a folder); 0 or the system error code.
uint32_t DeletePlainFile(const fs::path& host) {
    std::error_code ec;
    // fs::remove would also delete an empty folder, so folders are refused first. symlink_status
    // does not follow links, so a link to a folder does not count as one and the link itself is
    // removed.
    if (fs::is_directory(fs::symlink_status(host, ec))) return kErrorAccessDenied;
    if (fs::remove(host, ec)) return 0;
    // remove gives false without an error code when nothing was there, and that case is answered
    // with 2, the system's number for a file not found.
    return ec ? platform::SystemErrorFromErrno(ec.value()) : 2;
}

// Copies through the file object, so the program's own sharing holds: the source is read by
// readers that deny writing, the target written alone. The target keeps the source's write
// time. 0 or the system error code.
uint32_t CopyPlainFile(const std::string& strFrom, const std::string& strTo, bool bFailIfExists) {
    // Only a plain file is copied: opening a FIFO would wait for a writer, and a device would
    // give an endless or empty copy. Asked before the target is made.
    uint32_t nStatError = 0;
    std::optional<platform::CFileStat> stat = platform::FileStatOf(strFrom, &nStatError);
    if (!stat) return nStatError;
    if (stat->m_kind != platform::EFileKind::Plain) return kErrorAccessDenied;
    File source, target;
    platform::FileException error;
    // The source is opened before the target, so a source that cannot be read never creates or
    // empties a target.
    if (!source.Open(strFrom, File::modeRead | File::shareDenyWrite, &error))
        return error.OsError();
    uint32_t nFlags = File::modeWrite | File::shareExclusive | File::modeCreate |
                      (bFailIfExists ? File::modeCreateNew : 0);
    if (!target.Open(strTo, nFlags, &error)) return error.OsError();
    try {
        std::string block;
        do {
            // A block shorter than kReadChunk ends the loop. A source of exactly 65536 bytes takes
            // a second round, which reads and writes nothing and then stops.
            block = ReadUpTo(source, kReadChunk);
            target.Write(block.data(), block.size());
        } while (block.size() == kReadChunk);
        // Set after the last write, because writing would put a new time on the file. The empty
        // first value leaves the access time alone.
        target.SetTimes(std::nullopt, source.Stat().m_nLastWrite);
        // Closed here and not left to the destructor, so that an error on closing falls under the
        // catch below and reaches the caller.
        target.Close();
    } catch (const platform::FileException& e) {
        return e.OsError();
    }
    return 0;
}

uint32_t MovePlainFile(const fs::path& from, const fs::path& to, uint32_t nFlags) {
    // Nothing here runs at the next start of the system.
    if (nFlags & kMoveDelayUntilReboot) return kErrorNotSupported;
    bool bReplace = (nFlags & kMoveReplaceExisting) != 0;
    uint32_t nError = platform::RenameFile(from.string(), to.string(), bReplace);
    // A rename cannot cross volumes. With the copy flag the move becomes a copy followed by a
    // deletion, and bReplace is turned round because CopyPlainFile asks whether to fail on an
    // existing target.
    if (nError == kErrorNotSameDevice && (nFlags & kMoveCopyAllowed)) {
        nError = CopyPlainFile(from.string(), to.string(), !bReplace);
        // The source goes after a complete copy and not before. If the deletion fails, both files
        // exist and its error is returned.
        if (nError == 0) nError = DeletePlainFile(from);
    }
    // Without the write-through flag the move is finished here; with it, the target is opened once
    // more just to flush it.
    if (nError != 0 || !(nFlags & kMoveWriteThrough)) return nError;
    File target;
    platform::FileException error;
    if (!target.Open(to.string(), File::modeRead | File::shareDenyNone, &error)) {
        // A moved folder has nothing of its own to write out.
        return error.OsError() == kErrorAccessDenied && fs::is_directory(to) ? 0 : error.OsError();
    }
    try {
        target.Flush();
    } catch (const platform::FileException& e) {
        return e.OsError();
    }
    return 0;
}

CPoly BoolResult(uint32_t nError) {
    // Set on failure alone, so a successful call leaves an earlier last error standing.
    if (nError != 0) platform::SetLastError(nError);
    return CPoly::Bool(nError == 0);
}

// The new name passes the write guard before the old one passes the path guard.
bool TwoNames(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs, fs::path& from,
              fs::path& to) {
    if (!ArgsFit(pHandler, pArgs, nArgs)) return false;
    to = CheckWriteAccess(pArgs[1].Chars());
    from = CheckPathAccess(pArgs[0].Chars());
    return true;
}

// A deletion is a write: program files and paths outside the program folder are refused.
CPoly SfDeleteFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(SfDeleteFile, pArgs, nArgs)) return CPoly::Bool(0);
    fs::path host = CheckWriteAccess(pArgs[0].Chars());
    bool bWriteProtected = BoolArg(pArgs[1]);
    uint32_t nError = DeletePlainFile(host);
    // The write protection is lifted when the first attempt has failed and the script allowed it;
    // a file that can be deleted at once never has its permissions changed.
    if (nError != 0 && bWriteProtected &&
        platform::SetFileWritable(host.string(), true) == 0)
        nError = DeletePlainFile(host);
    return BoolResult(nError);
}

CPoly SfFRename(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    fs::path from, to;
    if (!TwoNames(SfFRename, pArgs, nArgs, from, to)) return CPoly::Bool(0);
    // With no flags an existing target is not replaced, and a target on another volume fails with
    // error 17 instead of being copied.
    return BoolResult(MovePlainFile(from, to, 0));
}

CPoly SfMoveFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    fs::path from, to;
    if (!TwoNames(SfMoveFile, pArgs, nArgs, from, to)) return CPoly::Bool(0);
    return BoolResult(MovePlainFile(from, to, uint32_t(IntArg(pArgs[2]))));
}

CPoly SfCopyFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    fs::path from, to;
    if (!TwoNames(SfCopyFile, pArgs, nArgs, from, to)) return CPoly::Bool(0);
    return BoolResult(CopyPlainFile(from.string(), to.string(), BoolArg(pArgs[2])));
}

// ---- file information ----

// The record of an xFile: a name after the path guard (a folder counts as a file that cannot be
// opened, as the host's open of a file refuses it), or the open file of a strict handle.
std::optional<platform::CFileStat> StatOfArg(SysfuncHandler pHandler, const CPoly* pArgs,
                                             uint32_t nArgs, bool bFolder, std::string* pName) {
    if (!ArgsFit(pHandler, pArgs, nArgs)) return std::nullopt;
    if (pArgs[0].m_nTag == kPolyString) {
        fs::path host = CheckPathAccess(pArgs[0].Chars());
        uint32_t nError = 0;
        std::optional<platform::CFileStat> stat = platform::FileStatOf(host.string(), &nError);
        // Callers that cannot use a folder pass false and get the error a failed open would give.
        // GetFileAttributes passes true, because a folder is a proper answer there.
        if (stat && !bFolder && stat->m_kind == platform::EFileKind::Directory) {
            stat.reset();
            nError = kErrorAccessDenied;
        }
        if (!stat) platform::SetLastError(nError);
        // The name comes from the guarded path and is filled in even when the file was not found,
        // so the returned record decides whether it means anything.
        if (pName) *pName = host.filename().string();
        return stat;
    }
    // bFolder is not looked at in this branch, since the file behind a handle has already been
    // opened.
    FilePtr pFile = HandleArg(pHandler, pArgs, nArgs, 0, true);
    if (!pFile) return std::nullopt;
    try {
        if (pName) *pName = fs::path(pFile->GetFilePath()).filename().string();
        return pFile->Stat();
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return std::nullopt;
    }
}

CPoly SfGetFileTimes(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    std::optional<platform::CFileStat> stat = StatOfArg(SfGetFileTimes, pArgs, nArgs, false, nullptr);
    // A failure gives an empty array, so the result is an array in either case and its length
    // tells the two apart.
    if (!stat) return NewArray(thread, 0);
    // The bias is added here and taken off in FileTimeOf, so a time read by GetFileTimes can be
    // handed back to SetFileTimes.
    int64_t nBias = TimeZoneBias();
    CPoly times[3] = {CPoly::Real(double(int64_t(stat->m_nCreation) + nBias)),
                      CPoly::Real(double(int64_t(stat->m_nLastAccess) + nBias)),
                      CPoly::Real(double(int64_t(stat->m_nLastWrite) + nBias))};
    return ArrayBuildFrom(thread, times, 3);
}

// A time value as a file time: rounded, the bias taken off. False for one no file can have.
bool FileTimeOf(const CPoly& v, std::optional<uint64_t>& nFileTime) {
    // NIL is valid and leaves nFileTime empty, which SetTimes receives as a time to leave
    // unchanged.
    if (v.IsNil()) return true;
    double d = v.m_nTag == kPolyInt ? double(v.IntValue()) : v.RealValue();
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused as well. The limit has to be tested before llround, whose result is not defined for
    // values outside 64 bits.
    if (!(std::fabs(d) < kTimeLimit)) return false;
    int64_t n = std::llround(d) - TimeZoneBias();
    // File times are unsigned, and a negative one would turn into a date far in the future.
    if (n < 0) return false;
    nFileTime = uint64_t(n);
    return true;
}

// The host keeps no creation time that could be set: a given one is passed over unread.
CPoly SfSetFileTimes(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(SfSetFileTimes, pArgs, nArgs)) return CPoly::Bool(0);
    std::optional<uint64_t> nAccess, nWrite;
    // Worked out first but reported after the open, so a wrong handle or a missing file is the
    // error seen when the times are wrong too. Argument 1, the creation time, is skipped.
    bool bValid = FileTimeOf(pArgs[2], nAccess) && FileTimeOf(pArgs[3], nWrite);
    CFileArg arg;
    if (!OpenFileArg(SfSetFileTimes, pArgs, nArgs, 0, File::modeWrite | File::shareDenyRead,
                     CheckPathAccess, arg))
        return CPoly::Bool(0);
    if (!bValid) return BoolResult(kErrorInvalidParameter);
    try {
        arg.m_pFile->SetTimes(nAccess, nWrite);
    } catch (const platform::FileException& e) {
        return BoolResult(e.OsError());
    }
    return CPoly::Bool(1);
}

CPoly SfGetFileType(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::optional<platform::CFileStat> stat = StatOfArg(SfGetFileType, pArgs, nArgs, false, nullptr);
    // A failure and an unknown kind give the same value. On a failed query the cause is in the
    // last error.
    if (!stat) return CPoly::Int(kFileTypeUnknown);
    switch (stat->m_kind) {
        case platform::EFileKind::Plain: return CPoly::Int(kFileTypeDisk);
        case platform::EFileKind::CharDevice: return CPoly::Int(kFileTypeChar);
        case platform::EFileKind::PipeOrSocket: return CPoly::Int(kFileTypePipe);
        default: return CPoly::Int(kFileTypeUnknown);
    }
}

// What the host keeps of the attributes: folders, the owner's write permission, and names that
// begin with "." as hidden.
CPoly SfGetFileAttributes(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::string strName;
    std::optional<platform::CFileStat> stat =
        StatOfArg(SfGetFileAttributes, pArgs, nArgs, true, &strName);
    if (!stat) return CPoly::Int(-1);
    uint32_t nAttr = 0;
    if (stat->m_kind == platform::EFileKind::Directory) nAttr |= kAttrDirectory;
    if (!stat->m_bOwnerWrite) nAttr |= kAttrReadOnly;
    if (!strName.empty() && strName.front() == '.') nAttr |= kAttrHidden;
    // NORMAL stands for no other attribute and is never combined: a writable "a.txt" gives 0x80, a
    // writable ".profile" 0x02, and a write-protected one 0x03.
    return CPoly::Int(int32_t(nAttr ? nAttr : kAttrNormal));
}

// Only READONLY has a place here: it takes the write permissions away, its absence gives the
// owner's back.
CPoly SfSetFileAttributes(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(SfSetFileAttributes, pArgs, nArgs)) return CPoly::Bool(0);
    fs::path host = CheckPathAccess(pArgs[0].Chars());
    // Other bits are dropped without an error, so 0x03 protects the file and does not hide it,
    // while 0x80 or 0 makes it writable again.
    bool bReadOnly = (uint32_t(IntArg(pArgs[1])) & kAttrReadOnly) != 0;
    return BoolResult(platform::SetFileWritable(host.string(), !bReadOnly));
}

// ---- records ----

constexpr uint32_t kFile = kPolyString | kPolyPointer;
constexpr uint32_t kTime = kPolyNumber | kPolyMaskNil;
// The extra bit tells SysfuncHelpText to show the result as "[-1]" instead of "NUM".
constexpr uint32_t kMinus1Int = SYSFUNC_MINUS1 | kPolyInt;

}  // namespace

sysfuncs::CLineSplit sysfuncs::SplitLine(std::string_view block) {
    // Without a line end the whole block is both text and used, so a line longer than the block
    // comes back in pieces.
    CLineSplit line{block.size(), block.size(), false};
    if (size_t nLf = block.find('\n'); nLf != std::string_view::npos) {
        // "ab\r\n" gives a text length of 2 with 4 bytes used, "ab\n" gives 2 with 3. The nLf > 0
        // test keeps a block that begins with LF from looking at the byte before it.
        line.m_nText = nLf > 0 && block[nLf - 1] == '\r' ? nLf - 1 : nLf;
        line.m_nUsed = nLf + 1;
    } else if (!block.empty() && (block.back() == '\x16' || block.back() == '\r')) {
        // The last byte is left out of the text but still counts as used, so the reader does not
        // go back to it. A CR is flagged too, because its LF may be the next byte in the file; a
        // CR further inside the block is ordinary text.
        line.m_nText = block.size() - 1;
        line.m_bCrAtEnd = block.back() == '\r';
    }
    return line;
}

bool sysfuncs::BoolArg(CPoly v) {
    // An omitted flag means FALSE. Any other type than BOOL is reported here, because ArgsFit
    // passes over these places.
    if (v.IsNil()) return false;
    if (v.m_nTag != kPolyBool) {
        v.TypeError(kPolyBool);
        return false;
    }
    return v.Word() != 0;
}

std::span<SysfuncRecord> FileSysfuncTable() {
    // Static because the registry keeps pointers to the records and completes them in place. The
    // maximum of a record is its number of masks, and omitted arguments reach the handler as NIL
    // up to that maximum. A handler that reads a further argument therefore needs a further mask
    // here, or it would index past what it is given.
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "FileStr",
             .handler = SfFileStr,
             .args = {kFile, kOptNumber, kOptNumber, kOptNumber},
             .result = kPolyString,
             .cls = CAP_READ,
             .min = 1,
             .help =
                 "(xFile, [nLength], [nOffset], [nMode]) string from <xFile>\n<xFile> maybe a "
                 "FileHandle or a FileName,\nin which case file open mode is READ / <nMode>\nIf "
                 "<xFile> is a FileHandle,\n<nOffset> is relative to current position\nelse "
                 "positive "
                 "<nOffset> is relative to file begin\nnegative relative to file end\nLength is "
                 "until "
                 "EOF upto <nLength>\nsee StrFile(), FOpen(), FCreate(), FClose(), FReadStr(), "
                 "FReadLine(), FSeek()"}),
        SysfuncMake(
            {.name = "StrFile",
             .handler = SfStrFile,
             .args = {0, kFile, kOptNumber, kOptNumber, kBoolArg, kOptNumber},
             .result = kPolyInt,
             .cls = CAP_WRITE,
             .min = 2,
             .help = "(s, xFile, [nOpenStyle], [nOffset], [bTrunc], [nMode])\nnumber of bytes "
                     "written to "
                     "<xFile>\n<nOpenStyle> 0: create, 1: open, 2: append\nnegative <nOffset> is "
                     "relative to file-end\nsee FileStr(), FSeek(), FTrunc(), FFlush(), FRewind() "
                     "*!*"}),
        SysfuncMake(
            {.name = "FOpen",
             .handler = SfFOpen,
             .args = {kPolyString, kOptNumber, kOptNumber},
             .result = kPolyPointer,
             .cls = CAP_QUERY,
             .min = 1,
             .help =
                 "(sFile, [nAccessMode], [nShareMode]) FileHandle from opening <sFile>\nAccessMode "
                 "is read/write / <nAccessMode>\nShareMode is exclusive / <nShareMode>\n"
                 "##GENERIC_READ: Access mode: read possible\n##GENERIC_WRITE: Access mode: write "
                 "possible\n##FILE_SHARE_READ: Sharing mode: read possible for others\n"
                 "##FILE_SHARE_WRITE: Sharing mode: write possible for others\nsee FCreate(), "
                 "FClose(), StrFile(), FileStr()"}),
        SysfuncMake(
            {.name = "FCreate",
             .handler = SfFCreate,
             .args = {kPolyString, kOptNumber, kOptNumber, kOptNumber, kBoolArg},
             .result = kPolyPointer,
             .cls = CAP_WRITE,
             .min = 1,
             .help =
                 "(sFile, [nAttr], [nAccessMode], [nShareMode], [bFailIfExists]) FileHandle from "
                 "creating <sFile>\nAttributes are normal / <nAttr>\nAccessMode is read/write / "
                 "<nAccessMode>\nShareMode is exclusive / <nShareMode>\nan existing file is "
                 "emptied, "
                 "with <bFailIfExists> the call fails\n##FILE_ATTRIBUTE_NORMAL: Attributes: "
                 "none\n##FILE_ATTRIBUTE_READONLY: Attributes: write protected\nsee FOpen(), "
                 "FClose(), FWrite(), FWriteLine()"}),
        SysfuncMake(
            {.name = "FClose",
             .handler = SfFClose,
             .args = {kPolyPointer},
             .result = kPolyBool,
             .help = "(FileHandle) is <FileHandle> closed\nsee FOpen(), FCreate(), FFlush()"}),
        SysfuncMake(
            {.name = "FFlush",
             .handler = SfFFlush,
             .args = {kPolyPointer},
             .result = kPolyBool,
             .help =
                 "(FileHandle) are the buffers of <FileHandle> written\nsee FWrite(), FClose()"}),
        SysfuncMake({.name = "FReadStr",
                     .handler = SfFReadStr,
                     .args = {kPolyPointer, kPolyNumber},
                     .result = kPolyString,
                     .cls = CAP_READ,
                     .help = "(FileHandle, nLength) up to <nLength> bytes from <FileHandle>\nless "
                             "at the end of "
                             "the file\nsee FReadLine(), FileStr(), FWrite()"}),
        SysfuncMake(
            {.name = "FReadLine",
             .handler = SfFReadLine,
             .args = {kPolyPointer, kOptNumber},
             .result = kPolyString,
             .cls = CAP_READ,
             .min = 1,
             .help = "(FileHandle, [nMaxLength]) next line from <FileHandle>\nmax line length "
                     "including "
                     "CR and LF is 256 / <nMaxLength>\nsee FWriteLine(), FReadStr(), FileStr()"}),
        SysfuncMake(
            {.name = "FWrite",
             .handler = SfFWrite,
             .args = {kPolyPointer, 0, kOptNumber},
             .result = kPolyInt,
             .cls = CAP_WRITE,
             .min = 2,
             .help = "(FileHandle, x, [nLength]) number of bytes of <x> written to "
                     "<FileHandle>\nall of "
                     "<x> / its first <nLength> bytes\nsee FWriteLine(), FReadStr(), StrFile()"}),
        SysfuncMake(
            {.name = "FWriteLine",
             .handler = SfFWriteLine,
             .args = {kPolyPointer, 0, kOptNumber, 0},
             .result = kPolyInt,
             .cls = CAP_WRITE,
             .min = 2,
             .help =
                 "(FileHandle, x, [nLength], [sSep]) number of bytes written to <FileHandle>\n<x> "
                 "/ "
                 "its first <nLength> bytes, then the separator CR LF / <sSep>\nsee FReadLine(), "
                 "FWrite()"}),
        SysfuncMake(
            {.name = "FSeek",
             .handler = SfFSeek,
             .args = {kPolyPointer, kOptNumber, kOptNumber},
             .result = kMinus1Int,
             .cls = CAP_QUERY,
             .min = 1,
             .help =
                 "(FileHandle, [nOffset], [nFrom]) new position in <FileHandle>, -1 on failure\n"
                 "moved by 0 / <nOffset> from the current position / <nFrom>\n##FILE_BEGIN: from "
                 "the start\n##FILE_CURRENT: from the current position\n##FILE_END: from the end\n"
                 "see FTell(), FRewind(), FEnd()"}),
        SysfuncMake({.name = "FTrunc",
                     .handler = SfFTrunc,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .cls = CAP_WRITE,
                     .help = "(FileHandle) is <FileHandle> cut at its current position\nsee "
                             "FChSize(), FSeek()"}),
        SysfuncMake(
            {.name = "FChSize",
             .handler = SfFChSize,
             .args = {kPolyPointer, kPolyNumber},
             .result = kPolyBool,
             .cls = CAP_WRITE,
             .help =
                 "(FileHandle, n) is the length of <FileHandle> set to <n>\nthe position is then "
                 "<n>\nsee FTrunc(), FSeek()"}),
        SysfuncMake(
            {.name = "DeleteFile",
             .handler = SfDeleteFile,
             .args = {kPolyString, kBoolArg},
             .result = kPolyBool,
             .cls = CAP_WRITE,
             .min = 1,
             .help =
                 "(sFile, [bWriteProtected]) is <sFile> deleted\nwith <bWriteProtected> a write "
                 "protected file, too\nsee FRename(), MoveFile(), SetFileAttributes()"}),
        SysfuncMake(
            {.name = "FRename",
             .handler = SfFRename,
             .args = {kPolyString, kPolyString},
             .result = kPolyBool,
             .cls = CAP_WRITE,
             .help = "(sFile, sNewFileName) is <sFile> renamed to <sNewFileName>\nsee MoveFile(), "
                     "CopyFile(), DeleteFile()"}),
        SysfuncMake({.name = "MoveFile",
                     .handler = SfMoveFile,
                     .args = {kPolyString, kPolyString, kOptNumber},
                     .result = kPolyBool,
                     .cls = CAP_READ | CAP_WRITE,
                     .min = 2,
                     .help =
                         "(sFile, sNewFileName, [nFlags]) is <sFile> moved to <sNewFileName>\n"
                         "##MOVEFILE_REPLACE_EXISTING: an existing file is replaced\n"
                         "##MOVEFILE_COPY_ALLOWED: copied and deleted onto another volume\n"
                         "##MOVEFILE_WRITE_THROUGH: written out before the call returns\n"
                         "##MOVEFILE_DELAY_UNTIL_REBOOT: not possible\nsee FRename(), CopyFile()"}),
        SysfuncMake(
            {.name = "CopyFile",
             .handler = SfCopyFile,
             .args = {kPolyString, kPolyString, kBoolArg},
             .result = kPolyBool,
             .cls = CAP_READ | CAP_WRITE,
             .min = 2,
             .help =
                 "(sFile, sNewFile, [bFailIfExists]) is <sFile> copied to <sNewFile>\nwith "
                 "<bFailIfExists> an existing <sNewFile> stays unchanged and the call fails\nsee "
                 "MoveFile(), FRename()"}),
        SysfuncMake(
            {.name = "GetFileTimes",
             .handler = SfGetFileTimes,
             .args = {kFile},
             .result = kPolyArray,
             .cls = CAP_QUERY,
             .help =
                 "(xFile) array of the times of <xFile>\n<xFile> maybe a FileHandle or a FileName\n"
                 "##FT_CREATE: index of the creation time\n##FT_ACCESS: index of the last access\n"
                 "##FT_WRITE: index of the last write\nsee SetFileTimes(), GetTime()"}),
        SysfuncMake(
            {.name = "SetFileTimes",
             .handler = SfSetFileTimes,
             .args = {kFile, kTime, kTime, kTime},
             .result = kPolyBool,
             .cls = CAP_SYSTEM,
             .min = 1,
             .help =
                 "(xFile, [nCreationTime], [nLastAccessTime], [nLastWriteTime]) are the times of "
                 "<xFile> set\nNIL leaves a time unchanged\nsee GetFileTimes(), MakeTime()"}),
        SysfuncMake(
            {.name = "GetFileType",
             .handler = SfGetFileType,
             .args = {kFile},
             .result = kPolyInt,
             .cls = CAP_QUERY,
             .help =
                 "(xFile) type of <xFile>\n##FILE_TYPE_DISK: a file\n##FILE_TYPE_CHAR: a character "
                 "device\n##FILE_TYPE_PIPE: a pipe or socket\n##FILE_TYPE_UNKNOWN: anything else\n"
                 "see GetFileAttributes()"}),
        SysfuncMake(
            {.name = "GetFileAttributes",
             .handler = SfGetFileAttributes,
             .args = {kFile},
             .result = kMinus1Int,
             .cls = CAP_QUERY,
             .help = "(xFile) attributes of <xFile>, -1 on failure\n##FILE_ATTRIBUTE_DIRECTORY: a "
                     "folder\n##FILE_ATTRIBUTE_READONLY: write protected\n##FILE_ATTRIBUTE_HIDDEN: "
                     "hidden\n##FILE_ATTRIBUTE_NORMAL: none of these\nsee SetFileAttributes(), "
                     "GetFileType()"}),
        SysfuncMake({.name = "SetFileAttributes",
                     .handler = SfSetFileAttributes,
                     .args = {kPolyString, kPolyNumber},
                     .result = kPolyBool,
                     .cls = CAP_SYSTEM,
                     .help = "(sFile, nAttributes) are the attributes of <sFile> set\n"
                             "##FILE_ATTRIBUTE_READONLY: write protected\nsee GetFileAttributes(), "
                             "DeleteFile()"}),
    };
    return table;
}
