/*
 * Gives scripts compound files: root storages, the streams and storages inside them, and copies
 * between a stream and a whole file. Handlers that work on an open object turn its handle into a
 * shared reference through StorageOf or StreamOf, call the platform object and pack the answer as
 * a handle, number, BOOL or string. Because that reference lasts for the call, a release from
 * another thread drops the table's entry but not the object in use. New objects reach the script
 * through NewHandle, and the record table at the end pairs the script names with the handlers.
 */
#include "script/sysfuncs/files/StorageSysfuncs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/text/Format.h"
#include "base/files/StreamCopy.h"
#include "platform/storage/CompoundFile.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace fs = std::filesystem;

using platform::CStatStg;
using platform::CStorage;
using platform::CStream;
using platform::StgFailed;
using platform::StgResult;

namespace {

constexpr CPoly kNullHandle = CPoly::Pointer(0, 0);
constexpr CPoly kMinus1 = CPoly::Int(-1);
constexpr CPoly kFalse = CPoly::Bool(0);
constexpr CPoly kTrue = CPoly::Bool(1);

// The object of a live handle of the class; null for the null handle and for a forged, released
// or foreign one. A value that is no POINTER is the type error first.
template <class T>
std::shared_ptr<T> HandleObject(CPoly& value, uint32_t nClass) {
    if (value.m_nTag != kPolyPointer) {
        value.TypeError(kPolyPointer);
        return nullptr;
    }
    // The class written in the value is compared first, then the table is asked under that same
    // class. A STREAM handle passed where a STORAGE is wanted ends here as null, without a type
    // error.
    if (value.PtrClass() != nClass) return nullptr;
    return platform::HandleTable().Get<T>(value.PtrValue(), nClass);
}

std::shared_ptr<CStorage> StorageOf(CPoly& value) {
    return HandleObject<CStorage>(value, kAtomStorage);
}
std::shared_ptr<CStream> StreamOf(CPoly& value) {
    return HandleObject<CStream>(value, kAtomStream);
}

// The handle of a new object; the null handle for none or a full handle table.
template <class T>
CPoly NewHandle(uint32_t nClass, std::unique_ptr<T> pObject) {
    if (!pObject) return kNullHandle;
    // The table takes over the object. NewPointer answers NIL when the table is full, and the next
    // line turns that into the null handle, so the script gets a POINTER in both failure cases.
    CPoly handle = NewPointer(nClass, std::shared_ptr<T>(std::move(pObject)));
    return handle.m_nTag == kPolyPointer ? handle : kNullHandle;
}

CPoly EmptyResult() { return CPoly::String(EmptyString(), 0); }

CPoly BoolOf(bool b) { return b ? kTrue : kFalse; }

// The base services take 1252 paths; a host path that begins with '/' keeps its place there.
std::string AnsiPath(const fs::path& host) { return platform::Utf8ToAnsi(host.string()); }

// ---- root storages ----

// Opening for writing changes the file, so such a mode passes the write guard as well.
CPoly GD_SysStgOpenStorage(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strName = pArgs[0].AsText();
    uint32_t nMode = uint32_t(pArgs[1].AsInt());
    fs::path host = CheckPathAccess(strName.c_str());
    // Reading is the absence of both bits, since STGM_READ is 0. Mode 0x12, read-write with
    // exclusive sharing, leaves 2 here and goes through the write check; mode 0x10 leaves 0 and
    // keeps the path from the first check.
    if ((nMode & (platform::STGM_WRITE | platform::STGM_READWRITE)) != 0)
        host = CheckWriteAccess(strName.c_str());
    std::unique_ptr<CStorage> pRoot;
    if (StgFailed(platform::CompoundFile::Open(host.string(), nMode, &pRoot))) return kNullHandle;
    return NewHandle(kAtomStorage, std::move(pRoot));
}

CPoly GD_SysStgIsStorageFile(RuntimeThread&, CPoly* pArgs, uint32_t) {
    fs::path host = CheckPathAccess(pArgs[0].AsText());
    // A plain success test would not do: S_FALSE, the platform's usual answer for a file of
    // another kind, is a success code as well.
    return BoolOf(platform::CompoundFile::IsCompoundFile(host.string()) == platform::S_OK);
}

CPoly GD_SysStgCreateDocfile(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strName = pArgs[0].AsText();
    uint32_t nMode = uint32_t(pArgs[1].AsInt());
    // Creating writes to the disk whatever nMode says, so the write guard applies without a look
    // at the mode.
    fs::path host = CheckWriteAccess(strName.c_str());
    std::unique_ptr<CStorage> pRoot;
    if (StgFailed(platform::CompoundFile::Create(host.string(), nMode, &pRoot))) return kNullHandle;
    return NewHandle(kAtomStorage, std::move(pRoot));
}

// Either kind of handle: the table holds the one reference a script has, so the count left is
// 0. Releasing a direct-mode root commits its file.
CPoly GD_SysRelease(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly& handle = pArgs[0];
    if (handle.m_nTag != kPolyPointer) {
        handle.TypeError(kPolyPointer);
        return kMinus1;
    }
    // StorageRelease and StreamRelease both land here, so either name frees either kind of handle.
    uint32_t nClass = handle.PtrClass();
    if (nClass != kAtomStorage && nClass != kAtomStream) return kMinus1;
    platform::CHandleTable& table = platform::HandleTable();
    // The value's class is just a claim until the table confirms it. A STREAM value carrying the
    // number of a FILE_HANDLE entry passes the test above, but ClassOf differs and the file's
    // entry is not freed.
    if (table.ClassOf(handle.PtrValue()) != nClass) return kMinus1;
    return table.Free(handle.PtrValue()) ? CPoly::Int(0) : kMinus1;
}

// ---- elements of a storage ----

using OpenStreamFn = StgResult (CStorage::*)(std::string_view, uint32_t, std::unique_ptr<CStream>*);
using OpenStorageFn = StgResult (CStorage::*)(std::string_view, uint32_t,
                                              std::unique_ptr<CStorage>*);

// Shared body of the four create and open functions. Fn is the CStorage method to call, fixed at
// compile time, and T is what it makes. nClass must be the handle class that belongs to T, since
// later lookups go by class and then read the entry as T.
template <class T, auto Fn>
CPoly MakeElement(CPoly* pArgs, uint32_t nClass) {
    std::shared_ptr<CStorage> pStorage = StorageOf(pArgs[0]);
    std::string strName = pArgs[1].AsText();
    uint32_t nMode = uint32_t(pArgs[2].AsInt());
    if (!pStorage) return kNullHandle;
    std::unique_ptr<T> pElement;
    if (StgFailed(((*pStorage).*Fn)(strName, nMode, &pElement))) return kNullHandle;
    return NewHandle(nClass, std::move(pElement));
}

CPoly GD_SysStorageCreateStream(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The cast spells out the signature, because an auto template parameter cannot choose from an
    // overloaded name by itself.
    return MakeElement<CStream, OpenStreamFn(&CStorage::CreateStream)>(pArgs, kAtomStream);
}
CPoly GD_SysStorageOpenStream(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return MakeElement<CStream, OpenStreamFn(&CStorage::OpenStream)>(pArgs, kAtomStream);
}
CPoly GD_SysStorageCreateStorage(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return MakeElement<CStorage, OpenStorageFn(&CStorage::CreateStorage)>(pArgs, kAtomStorage);
}
CPoly GD_SysStorageOpenStorage(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return MakeElement<CStorage, OpenStorageFn(&CStorage::OpenStorage)>(pArgs, kAtomStorage);
}

CPoly GD_SysStorageDestroyElement(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CStorage> pStorage = StorageOf(pArgs[0]);
    std::string strName = pArgs[1].AsText();
    // A null storage stops the expression before the call, so a dead handle and a failed removal
    // both answer FALSE.
    return BoolOf(pStorage && !StgFailed(pStorage->DestroyElement(strName)));
}

CPoly GD_SysStorageRenameElement(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CStorage> pStorage = StorageOf(pArgs[0]);
    std::string strOld = pArgs[1].AsText();
    std::string strNew = pArgs[2].AsText();
    return BoolOf(pStorage && !StgFailed(pStorage->RenameElement(strOld, strNew)));
}

// The FUNCTION's result is ignored, and so is a call that did not reach its RETURN: every
// element is counted.
CPoly GD_SysStorageEnumerate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // This reference keeps the storage alive for the whole loop, even if the called FUNCTION
    // releases the handle.
    std::shared_ptr<CStorage> pStorage = StorageOf(pArgs[0]);
    if (!pStorage) return kMinus1;
    uint32_t nFunction = pArgs[1].AsSymbolOrInt();
    if (nFunction == 0) return kMinus1;
    std::vector<CStatStg> elements;
    // The list is complete before the first call, so a FUNCTION that creates, renames or destroys
    // elements changes neither the loop nor the count returned.
    if (StgFailed(pStorage->EnumElements(&elements))) return kMinus1;
    for (const CStatStg& element : elements) {
        int32_t nLength = int32_t(element.strName.size());
        // The name is copied by length into the thread's dynamic memory, so the script's string
        // does not point into the list, which is gone after the return.
        char* pChars = DynAllocString(thread, nLength);
        std::memcpy(pChars, element.strName.data(), size_t(nLength));
        CPoly name = CPoly::String(pChars, uint32_t(nLength));
        CPoly result;
        SimCallFunction(nFunction, result, 1, &name, thread);
    }
    return CPoly::Int(int32_t(elements.size()));
}

// ---- streams ----

// What the stream still holds from its seek pointer; 0 when that cannot be told.
uint64_t BytesLeft(CStream& stream) {
    CStatStg stat;
    uint64_t nPosition = 0;
    // A seek by 0 from the current position moves nothing and reports where the pointer stands.
    if (StgFailed(stream.Stat(&stat)) ||
        StgFailed(stream.Seek(0, platform::STREAM_SEEK_CUR, &nPosition)))
        return 0;
    // The comparison guards the unsigned subtraction: size 100 at position 30 leaves 70, while
    // position 120 gives 0 instead of wrapping to a huge number.
    return stat.nSize > nPosition ? stat.nSize - nPosition : 0;
}

// The string is never larger than what the stream can still give, so a large amount allocates
// no more than the rest of the stream.
CPoly GD_SysStreamRead(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CStream> pStream = StreamOf(pArgs[0]);
    int32_t nAmount = pArgs[1].AsInt();
    if (!pStream || nAmount <= 0) return EmptyResult();
    // The minimum is taken in 64 bits, as the rest of a stream may not fit 32. With 70 bytes left,
    // an amount of 1000 becomes 70. The result is at most nAmount, so it also fits the int32_t of
    // the allocation.
    uint32_t nWanted = uint32_t(std::min<uint64_t>(uint64_t(nAmount), BytesLeft(*pStream)));
    if (nWanted == 0) return EmptyResult();
    CStringSpan span{DynAllocString(thread, int32_t(nWanted)), nWanted};
    uint32_t nRead = 0;
    // The result code is dropped and nRead decides: it starts at 0, so a read that fails without
    // counting bytes ends as an empty string. The cast removes the const that the span puts on its
    // characters; the buffer is new and the script has not seen it yet.
    pStream->Read(const_cast<char*>(span.m_pChars), nWanted, &nRead);
    // If 70 bytes were allocated and 50 arrived, the string is cut to 50, so that no unfilled
    // bytes reach the script.
    if (nRead < nWanted) DynShrinkStringRT(thread, span, nRead);
    return CPoly::String(span);
}

// A count replaces the length but never reaches past the content; a negative one writes
// nothing.
CPoly GD_SysStreamWrite(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::shared_ptr<CStream> pStream = StreamOf(pArgs[0]);
    bool bCount = nArgs > 2 && (pArgs[2].m_nTag & kPolyNumber) != 0;
    int32_t nCount = bCount ? pArgs[2].AsInt() : 0;
    if (!pStream) return kMinus1;
    CStringSpan content = pArgs[1].AsStringSpan();
    uint32_t nLength = content.m_nLength;
    // For a content of 5 bytes, a count of 3 writes 3, 9 writes 5 and -1 writes 0. The sign is
    // tested before the cast, since uint32_t(-1) is the largest value and the minimum would let
    // the full 5 through.
    if (bCount) nLength = nCount < 0 ? 0 : std::min(uint32_t(nCount), nLength);
    uint32_t nWritten = 0;
    if (StgFailed(pStream->Write(content.m_pChars, nLength, &nWritten))) return kMinus1;
    return CPoly::Int(int32_t(nWritten));
}

// The position is signed, so a negative one moves back. The answer is the new position's low
// 32 bits.
CPoly GD_SysStreamSeek(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CStream> pStream = StreamOf(pArgs[0]);
    int64_t nMove = pArgs[1].AsInt();
    uint32_t nOrigin = uint32_t(pArgs[2].AsInt());
    if (!pStream) return kMinus1;
    uint64_t nPosition = 0;
    if (StgFailed(pStream->Seek(nMove, nOrigin, &nPosition))) return kMinus1;
    // Position 4294967301, which is 2^32 + 5, is answered as 5; the stream itself stands at the
    // full position.
    return CPoly::Int(int32_t(uint32_t(nPosition)));
}

// ---- whole files ----

// The stream is named after the file as the script spells it.
CPoly GD_SysCopyFileToStream(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CStorage> pStorage = StorageOf(pArgs[0]);
    std::string strFile = pArgs[1].AsText();
    fs::path host = CheckPathAccess(strFile.c_str());
    if (!pStorage) return kFalse;
    std::string strStream = DefaultStreamName(strFile.c_str());
    return BoolOf(
        CopyFileToStream(AnsiPath(host).c_str(), pStorage.get(), false, strStream.c_str()) != 0);
}

CPoly GD_SysCopyStreamToFile(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CStorage> pStorage = StorageOf(pArgs[0]);
    std::string strFile = pArgs[1].AsText();
    // Here the file is the target, so the write guard gives the host path. The stream name still
    // comes from the script's own text, so the same spelling finds the stream that
    // CopyFileToStream made.
    fs::path host = CheckWriteAccess(strFile.c_str());
    if (!pStorage) return kFalse;
    std::string strStream = DefaultStreamName(strFile.c_str());
    return BoolOf(
        CopyStreamToFile(false, AnsiPath(host).c_str(), pStorage.get(), strStream.c_str()) != 0);
}

// ---- texts of handles ----

template <class T>
int DescribeElement(const CPoly& value, uint32_t nClass, const char* pszWord, char* pszBuf,
                    size_t nSize) {
    CPoly handle = value;
    // Describing reports no error: a handle that names no live object gives the bare word Stream,
    // one whose Stat fails gives Stream '', and a stream named data gives Stream 'data'.
    std::shared_ptr<T> pObject;
    if (handle.PtrClass() == nClass)
        pObject = platform::HandleTable().Get<T>(handle.PtrValue(), nClass);
    CStatStg stat;
    if (!pObject)
        BufPrintFL(pszBuf, nSize, "%s", pszWord);
    else if (StgFailed(pObject->Stat(&stat)))
        BufPrintFL(pszBuf, nSize, "%s ''", pszWord);
    else
        BufPrintFL(pszBuf, nSize, "%s '%s'", pszWord, stat.strName.c_str());
    return 1;
}

int DescribeStream(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    return DescribeElement<CStream>(value, kAtomStream, "Stream", pszBuf, nSize);
}
int DescribeStorage(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    return DescribeElement<CStorage>(value, kAtomStorage, "Storage", pszBuf, nSize);
}

// ---- records ----

constexpr uint32_t P = kPolyPointer;
constexpr uint32_t S = kPolyString;
constexpr uint32_t I = kPolyInt;

// The argument count is the number of masks, so {P, S, I} makes a record of three arguments.
SysfuncRecord Rec(const char* pszName, SysfuncHandler pHandler,
                  std::initializer_list<uint32_t> masks, uint32_t nResult, const char* pszHelp) {
    return SysfuncFixedRecord(pszName, pHandler, uint8_t(masks.size()), masks, nResult, pszHelp);
}

SysfuncRecord StreamWriteRecord() {
    SysfuncRecord record =
        Rec("StreamWrite", GD_SysStreamWrite, {P, S, I}, kPolyInt,
            "(pStream, sContent [, nCount])\nWrites sContent to pStream\nreturns nr written or -1");
    // Rec fixed the count at three; lowering the minimum makes nCount optional, which is why the
    // handler looks at nArgs before it touches pArgs[2].
    record.m_nMinArgs = 2;
    return record;
}

}  // namespace

// Built on the first call and kept for the life of the program, so pointers to its records stay
// valid. GDCall finds the rows by name and registers them in its own order: a name must be spelled
// here as in its table, and the order of rows here has no effect on registration.
std::span<SysfuncRecord> StorageSysfuncTable() {
    static SysfuncRecord table[] = {
        Rec("StgOpenStorage", GD_SysStgOpenStorage, {S, I}, kPolyPointer,
            "(sFileName, nMode STGM_...)\nOpens an existing root storage object in the file "
            "system"),
        Rec("StgIsStorageFile", GD_SysStgIsStorageFile, {S}, kPolyBool,
            "(sFileName)\nIndicates whether a particular disk file contains a storage object"),
        Rec("StgCreateDocfile", GD_SysStgCreateDocfile, {S, I}, kPolyPointer,
            "(sFileName, nMode STGM_...)\nCreates a new compound file storage object"),
        Rec("StorageRelease", GD_SysRelease, {P}, kPolyInt, "(pStorage)\nDecrements refcount"),
        Rec("StorageCreateStream", GD_SysStorageCreateStream, {P, S, I}, kPolyPointer,
            "(pStorage, sFileName, nMode STGM_...)\nCreates and opens a stream object with the\n"
            "specified name contained in this storage object\nreturns pStream"),
        Rec("StorageOpenStream", GD_SysStorageOpenStream, {P, S, I}, kPolyPointer,
            "(pStorage, sFileName, nMode STGM_...)\nOpens an existing stream object within this "
            "storage object\nreturns pStream"),
        Rec("StorageCreateStorage", GD_SysStorageCreateStorage, {P, S, I}, kPolyPointer,
            "(pStorage, sFileName, nMode STGM_...)\nCreates and opens a storage object with the\n"
            "specified name contained in this storage object\nreturns pStorage"),
        Rec("StorageOpenStorage", GD_SysStorageOpenStorage, {P, S, I}, kPolyPointer,
            "(pStorage, sFileName, nMode STGM_...)\nOpens an existing storage object within this "
            "storage object\nreturns pStorage"),
        Rec("StorageDestroyElement", GD_SysStorageDestroyElement, {P, S}, kPolyBool,
            "(pStorage, sName)\nRemoves the specified element from this storage object\nreturns "
            "success"),
        Rec("StorageRenameElement", GD_SysStorageRenameElement, {P, S, S}, kPolyBool,
            "(pStorage, sOldName, sNewName)\nRenames the specified element in this storage "
            "object\nreturns success"),
        Rec("StorageEnumerate", GD_SysStorageEnumerate, {P, kPolySymbol}, kPolyInt,
            "(pStorage, atomFunc)\nCalls atomFunc with each element name\nreturns number of "
            "elements"),
        Rec("StreamRelease", GD_SysRelease, {P}, kPolyInt, "(pStream)\nDecrements refcount"),
        Rec("StreamRead", GD_SysStreamRead, {P, I}, kPolyString,
            "(pStream, nAmount)\nRead nAmount bytes from pStream\nreturns as string"),
        StreamWriteRecord(),
        Rec("StreamSeek", GD_SysStreamSeek, {P, I, I}, kPolyInt,
            "(pStream, nPos, nOrigin STREAM_....)\nChanges the seek pointer to a new location "
            "relative\nto the beginning of the stream,\nto the end of the stream,\nor to the "
            "current seek pointer\nreturns new position"),
        Rec("CopyFileToStream", GD_SysCopyFileToStream, {P, S}, kPolyBool,
            "(pStorage, sFileName)\nCopies file sFileName to a stream of the same name in "
            "pStorage\nreturns success"),
        Rec("CopyStreamToFile", GD_SysCopyStreamToFile, {P, S}, kPolyBool,
            "(pStorage, sFileName)\nCopies stream named FNAME(sFileName) in pStorage to "
            "sFileName\nreturns success"),
    };
    return table;
}

void RegisterStorageDescribers() {
    RegisterPtrDescriber({DescribeStream, uint16_t(kAtomStream)});
    RegisterPtrDescriber({DescribeStorage, uint16_t(kAtomStorage)});
}
