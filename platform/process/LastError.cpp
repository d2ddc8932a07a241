/*
 * Keeps a last error code for each thread and translates host errors into the system numbering and
 * its texts. The two halves are independent: SystemErrorFromErrno only returns a code, and a
 * caller that wants it remembered passes it to SetLastError. For example, ENOENT becomes 2, whose
 * text is "The file was not found."
 */
#include "platform/process/LastError.h"

#include <cerrno>

namespace platform {

namespace {

// Starts at 0 in a new thread, and no thread sees another's value.
thread_local uint32_t t_nLastError = 0;

// Has a text in kErrorTexts, so even an unmapped errno can be shown as a message.
constexpr uint32_t kGeneralFailure = 31;

struct SErrorText {
    uint32_t nCode;
    const char* pszText;
};

// The codes the host layer and the file functions produce, with texts of their own.
constexpr SErrorText kErrorTexts[] = {
    {0, "The operation completed successfully."},
    {2, "The file was not found."},
    {3, "The path was not found."},
    {4, "Too many files are open."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "There is not enough memory for this operation."},
    {19, "The medium is write-protected."},
    {21, "The device is not ready."},
    {31, "A device attached to the system is not working."},
    {32, "The file is in use by another process."},
    {33, "A part of the file is locked by another process."},
    {38, "The end of the file was reached."},
    {39, "The disk is full."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {161, "The path name is invalid."},
    {183, "The file already exists."},
    {206, "The file name or extension is too long."},
    {223, "The file is too large."},
    {267, "The folder name is invalid."},
    {1117, "An input or output error occurred on the device."},
};

}  // namespace

uint32_t GetLastError() { return t_nLastError; }
void SetLastError(uint32_t nError) { t_nLastError = nError; }

// Several host errors may share one code, so the way back to errno is not unique: EACCES and EPERM
// both give 5. A new code returned here needs an entry in kErrorTexts, or its text comes out
// empty.
uint32_t SystemErrorFromErrno(int nErrno) {
    switch (nErrno) {
        case 0:
            return 0;
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
            return 5;
        case EBADF:
            return 6;
        case ENOMEM:
            return 8;
        case EROFS:
            return 19;
        case ENXIO:
        case ENODEV:
            return 21;
        // On Linux this is the same number as EAGAIN, so a separate case for that would not
        // compile.
        case EWOULDBLOCK:
            return 32;
        case EDEADLK:
            return 33;
        case EEXIST:
            return 80;
        case EINVAL:
            return 87;
        case ENOSPC:
        case EDQUOT:
            return 112;
        case EFBIG:
            return 112;
        case EISDIR:
            return 267;
        case ENAMETOOLONG:
            return 206;
        case EIO:
            return 1117;
        default:
            return kGeneralFailure;
    }
}

std::string SystemErrorText(uint32_t nCode) {
    // A linear search is enough for a table this short; the order of the entries does not matter.
    for (const SErrorText& entry : kErrorTexts)
        if (entry.nCode == nCode) return entry.pszText;
    return {};
}

}  // namespace platform
