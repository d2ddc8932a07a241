/*
 * Issues, resolves and closes the POINTER values by which scripts hold open files. An opened file
 * moves into the handle table through NewFileHandle, and later calls get a shared reference back
 * from FileOfHandle, which refuses a wrong class, an unknown number or a file already closed.
 * FileHandleArg adds the argument reports on top of that lookup, and CloseFileHandle uses it
 * before freeing the table entry.
 */
#include "script/sysfuncs/files/ScriptFile.h"

#include "platform/process/HandleTable.h"
#include "platform/process/LastError.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

constexpr uint32_t kErrorInvalidHandle = 6;

}  // namespace

CPoly NewFileHandle(std::unique_ptr<platform::File> pFile) {
    return NewPointer(kAtomFileHandle, std::shared_ptr<platform::File>(std::move(pFile)));
}

std::shared_ptr<platform::File> FileOfHandle(const CPoly& handle) {
    std::shared_ptr<platform::File> pFile;
    if (handle.m_nTag == kPolyPointer && handle.PtrClass() == kAtomFileHandle)
        pFile = platform::HandleTable().Get<platform::File>(handle.PtrValue(), kAtomFileHandle);
    if (!pFile || !pFile->IsOpen()) {
        platform::SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    return pFile;
}

bool CloseFileHandle(const CPoly& handle) {
    std::shared_ptr<platform::File> pFile = FileOfHandle(handle);
    // Free settles a race between two threads closing the same handle: the one whose Free fails
    // answers false and leaves the file alone.
    if (!pFile || !platform::HandleTable().Free(handle.PtrValue())) return false;
    // Another thread inside a call on this file still holds it: the descriptor closes when that
    // call ends, so its number can never be reused under it.
    if (pFile.use_count() > 1) return true;
    try {
        pFile->Close();
    } catch (const platform::FileException& e) {
        platform::SetLastError(e.OsError());
        return false;
    }
    return true;
}

std::shared_ptr<platform::File> FileHandleArg(SysfuncHandler pHandler, const CPoly* pArgs,
                                              uint32_t nArgs, uint32_t nIndex, bool bStrict) {
    CPoly v = pArgs[nIndex];
    if (v.m_nTag != kPolyPointer) {
        if (bStrict)
            SysfuncArgTypeError(pHandler, pArgs, nArgs);
        else
            v.TypeError(kPolyPointer);
        platform::SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    std::shared_ptr<platform::File> pFile = FileOfHandle(v);
    if (!pFile) {
        SysfuncPtrClassError(pHandler, v, kAtomFileHandle);
        // Set again after the report, so that the caller finds 6 whatever the report did to the
        // last error.
        platform::SetLastError(kErrorInvalidHandle);
    }
    return pFile;
}
