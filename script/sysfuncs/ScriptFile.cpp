/*
 * Wraps files as script pointers of class kAtomFileHandle and resolves them again through the
 * platform handle table, with a failed lookup reported through the last error.
 */
#include "script/sysfuncs/ScriptFile.h"

#include "platform/HandleTable.h"
#include "platform/LastError.h"
#include "script/runtime/KeywordAtoms.h"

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
    if (!pFile) return false;
    // Closed explicitly first, since another shared_ptr from FileOfHandle may keep the object
    // alive after its table entry is freed.
    pFile->Close();
    return platform::HandleTable().Free(handle.PtrValue());
}
