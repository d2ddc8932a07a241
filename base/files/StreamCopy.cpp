/*
 * Copies bytes between plain files, streams of a compound storage and files the caller holds open,
 * and turns failures into int results with a message box or a trace line. Copies out of a stream,
 * and counted copies, write to a CReplacingFile: Create makes a new file beside the target, the
 * blocks go into it, and Commit renames it into place, so leaving before Commit keeps the old
 * target. The Archive functions work at the current position of an open File, so data must be read
 * back in the order it was written.
 */
#include "base/files/StreamCopy.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "platform/storage/CompoundFile.h"
#include "platform/files/File.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/files/TempFile.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;
using platform::CStorage;
using platform::CStream;
using platform::File;
using platform::FileException;
using platform::StgResult;

namespace {

// Reports carry this fixed name and the fixed numbers below; they do not follow the position of
// the calls in this source.
constexpr char kModule[] = "Misctool.cpp";
// The lines the reports name.
constexpr int kLineFileOpen = 1712;
constexpr int kLineCreateStream = 1721;
constexpr int kLineStreamWrite = 1735;
constexpr int kLineFileRead = 1741;
constexpr int kLineOpenStream = 1776;
constexpr int kLineStreamRead = 1790;
constexpr int kLineFileWrite = 1797;
constexpr int kLineOpenTarget = 1823;

// FileErrorBox cuts the system text to 511 characters, so that a long one still leaves room for
// the path within the 2048 bytes of the whole message.
constexpr size_t kErrorTextRoom = 512;
constexpr size_t kFileErrorRoom = 2048;

// A string_view must not be built from a null pointer, and %s needs a text as well.
const char* OrEmpty(const char* psz) { return psz ? psz : ""; }

// A copy's output: a new file beside the target that takes the target's place only when the
// copy is complete. Until then the target is as it was, and an unfinished file is removed.
class CReplacingFile {
public:
    CReplacingFile() = default;
    // Every early return and exception between Create and Commit ends here; after a successful
    // Commit there is nothing left to remove.
    ~CReplacingFile() { Discard(); }
    // Two objects holding the same m_temp would both remove it, so copying is ruled out.
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // False with the system error code when the new file cannot be made.
    bool Create(const fs::path& target, uint32_t& nError) {
        m_target = target;
        // The new file lies in the target's own folder, so the rename in Commit stays within one
        // file system. For a target "a.bmp" the name starts with "a.bmp.~".
        m_temp = platform::CreateUniqueFile(target.parent_path(), target.filename().string() + ".~",
                                            "", &nError);
        if (m_temp.empty()) return false;
        FileException error;
        if (m_file.Open(m_temp.string(),
                        File::modeCreate | File::modeReadWrite | File::shareExclusive, &error))
            return true;
        nError = error.OsError();
        Discard();
        return false;
    }
    File& Out() { return m_file; }
    // Closes the new file and renames it over the target; throws the file exception when either
    // fails. A replaced target's permissions stay; a new one is readable by all.
    void Commit() {
        // Closing first lets a late write error surface as an exception while the target is still
        // untouched; m_temp is still set then, so the destructor removes the file.
        m_file.Close();
        std::error_code ec;
        fs::file_status st = fs::status(m_target, ec);
        fs::perms perms = !ec && fs::is_regular_file(st)
                              ? st.permissions()
                              : fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read;
        // Failing to set the permissions does not stop the copy: the rename overwrites ec, and
        // only its outcome is tested.
        fs::permissions(m_temp, perms, ec);
        fs::rename(m_temp, m_target, ec);
        if (ec) {
            uint32_t nError = platform::SystemErrorFromErrno(ec.value());
            throw FileException(platform::FileCauseFromSystemError(nError), nError,
                                m_target.string());
        }
        // Cleared only after the rename has succeeded; from here on Discard leaves the finished
        // target alone.
        m_temp.clear();
    }

private:
    void Discard() {
        if (m_temp.empty()) return;
        // This also runs in the destructor, where an escaping exception would end the program. The
        // file is removed whether or not the close worked.
        try {
            m_file.Close();
        } catch (...) {}
        std::error_code ec;
        fs::remove(m_temp, ec);
        m_temp.clear();
    }

    fs::path m_target;
    // Empty means that there is no unfinished file: before Create, after Commit and after Discard.
    fs::path m_temp;
    File m_file;
};

// The stream-to-file loop over a per-call block: 1 at the first empty read, 0 after a failed
// stream read or file write (each reported).
int CopyStreamBlocks(CStream& stream, CReplacingFile& out, const char* pszTarget) {
    std::vector<uint8_t> block(kStreamCopyBlock);
    try {
        for (;;) {
            uint32_t nRead = 0;
            StgResult hr = stream.Read(block.data(), uint32_t(block.size()), &nRead);
            // Returning without Commit is enough to undo the copy, as the caller's CReplacingFile
            // then discards what was written.
            if (platform::StgFailed(hr)) {
                StgErrorBox(hr, "STREAM", kModule, kLineStreamRead, false);
                return 0;
            }
            // Only a successful read of zero bytes ends the stream; a block that is merely short
            // is written and the loop goes on.
            if (nRead == 0) break;
            out.Out().Write(block.data(), nRead);
        }
        // Commit stands inside the try, so a failed close or rename is reported like a failed
        // write and gives 0.
        out.Commit();
        return 1;
    } catch (const FileException& e) {
        AppErrorBox(pszTarget, kModule, kLineFileWrite, e.OsError(), true);
        return 0;
    }
}

// The file's name as the trace lines show a stream name.
const char* TraceName(const char* pszStream) { return pszStream ? pszStream : "<NULL>"; }

}  // namespace

// Both copy directions use this name when none is given, so a file stored under the default is
// found again by the same file name. "logo.bmp" gives "logo" and "a.b.txt" gives "a.b", but
// "photo.JPG" keeps its extension. Files that differ only in a dropped extension share one stream
// name; null gives an empty name.
std::string DefaultStreamName(const char* pszPath) {
    std::string_view path = OrEmpty(pszPath);
    size_t nSep = path.find_last_of("\\/");
    std::string_view name = nSep == std::string_view::npos ? path : path.substr(nSep + 1);
    // The dot is sought only in the part after the last separator, so a dot in a folder name cuts
    // nothing: "v1.2/readme" gives "readme".
    size_t nDot = name.rfind('.');
    if (nDot == std::string_view::npos) return std::string(name);
    if (platform::AnsiCompareNoCase(name.substr(nDot), ".JPG") == 0) return std::string(name);
    return std::string(name.substr(0, nDot));
}

// bQuiet silences only the failure to open the file; stream errors and read errors are shown
// regardless. The file is opened before the stream is created, so a missing source does not touch
// a stream already stored under that name.
int CopyFileToStream(const char* pszPath, CStorage* pStorage, bool bQuiet, const char* pszStream) {
    if (!pStorage || !pszPath) return 0;
    File file;
    FileException openError;
    if (!file.Open(HostPathOf(pszPath).string(), File::modeRead | File::shareDenyWrite,
                   &openError)) {
        if (!bQuiet) AppErrorBox(pszPath, kModule, kLineFileOpen, openError.OsError(), true);
        return 0;
    }
    std::string strName = pszStream ? pszStream : DefaultStreamName(pszPath);
    std::unique_ptr<CStream> pStream;
    StgResult hr = pStorage->CreateStream(
        strName, platform::STGM_CREATE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READWRITE,
        &pStream);
    if (platform::StgFailed(hr)) {
        StgErrorBox(hr, strName.c_str(), kModule, kLineCreateStream, false);
        return 0;
    }
    int nResult = 1;
    std::vector<uint8_t> block(kStreamCopyBlock);
    try {
        while (size_t nRead = file.Read(block.data(), block.size())) {
            hr = pStream->Write(block.data(), uint32_t(nRead));
            if (platform::StgFailed(hr)) {
                StgErrorBox(hr, strName.c_str(), kModule, kLineStreamWrite, false);
                nResult = 0;
                break;
            }
        }
    } catch (const FileException& e) {
        AppErrorBox(pszPath, kModule, kLineFileRead, e.OsError(), true);
        nResult = 0;
    }
    // The commit runs after a failed copy too, and the stream is not taken out again, so only the
    // result tells a whole stream from a partial one.
    pStream->Commit(platform::STGC_ONLYIFCURRENT);
    return nResult;
}

int CopyStreamToFile(bool bSkip, const char* pszTarget, CStorage* pStorage, const char* pszStream) {
    if (!pszTarget) return 0;
    fs::path target = HostPathOf(pszTarget);
    std::error_code ec;
    // A skipped target answers 1 like a copied one, and neither the storage nor the stream is
    // looked at. The caller's flag alone is not enough; the setting has to be "1" as well.
    if (bSkip && RegGetProductString("Settings", "NoOverwrite", "1") == "1" &&
        fs::exists(target, ec))
        return 1;
    CReplacingFile out;
    uint32_t nError = 0;
    if (!out.Create(target, nError)) {
        // This failure shows no box: it is traced, and the code is set as the last system error.
        platform::SetLastError(nError);
        DebugLogF("E CSTF %s\n", pszTarget);
        return 0;
    }
    std::string strName = pszStream ? pszStream : DefaultStreamName(pszTarget);
    std::unique_ptr<CStream> pStream;
    // A null storage becomes an error code here, so it is reported by the same branch as a stream
    // that cannot be opened.
    StgResult hr =
        pStorage ? pStorage->OpenStream(
                       strName, platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ, &pStream)
                 : platform::STG_E_INVALIDPOINTER;
    if (platform::StgFailed(hr)) {
        StgErrorBox(hr, "STREAM", kModule, kLineOpenStream, false);
        return 0;
    }
    return CopyStreamBlocks(*pStream, out, pszTarget);
}

// The stream stays the caller's and stays open. It is copied from its start wherever its position
// was, and a complete copy leaves the position at its end.
int CopyOpenStreamToFile(const char* pszTarget, CStream* pStream) {
    if (!pszTarget || !pStream) return 0;
    CReplacingFile out;
    uint32_t nError = 0;
    if (!out.Create(HostPathOf(pszTarget), nError)) {
        AppErrorBox(pszTarget, kModule, kLineOpenTarget, nError, true);
        return 0;
    }
    StgResult hr = pStream->Seek(0, platform::STREAM_SEEK_SET);
    if (platform::StgFailed(hr)) {
        StgErrorBox(hr, "STREAM", kModule, kLineStreamRead, false);
        return 0;
    }
    return CopyStreamBlocks(*pStream, out, pszTarget);
}

// The picture takes the way through a temporary ".BMP" file because DIBLoad reads from a path. An
// empty handle stands for each failure.
DIBHandle CopyStreamToDIB(CStorage* pStorage, const char* pszStream) {
    char temp[kMaxPath];
    try {
        if (!MakeTempFileName(temp, ".BMP")) return {};
        DIBHandle hDIB;
        // The first argument must be false: MakeTempFileName has already created the file, so a
        // skip would leave it empty and still answer 1.
        if (CopyStreamToFile(false, temp, pStorage, pszStream)) hDIB = DIBLoad(temp, true);
        std::error_code ec;
        fs::remove(platform::HostPath(temp), ec);
        return hDIB;
    } catch (...) {
        DebugLogF("C CopyStreamToDIB %s\n", TraceName(pszStream));
        return {};
    }
}

int WriteStreamString(CStorage* pStorage, const char* pszStream, const char* pszText) {
    if (!pStorage || !pszStream) return 0;
    std::unique_ptr<CStream> pStream;
    StgResult hr = pStorage->CreateStream(
        pszStream,
        platform::STGM_CREATE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READWRITE,
        &pStream);
    if (platform::StgFailed(hr)) {
        DebugLogF("F SWS CrSt x%x %s\n", unsigned(hr), pszStream);
        return 0;
    }
    std::string_view text = OrEmpty(pszText);
    // The terminator is stored too: "abc" writes 4 bytes, and a null text writes a single NUL.
    hr = pStream->Write(text.data(), uint32_t(text.size() + 1));
    bool bWritten = platform::StgSucceeded(hr);
    if (!bWritten) DebugLogF("F SWS W x%x %s\n", unsigned(hr), pszStream);
    pStream->Commit(platform::STGC_ONLYIFCURRENT);
    return bWritten;
}

// The result says whether the stream could be opened, not whether a text or a line end was read.
// When the opening fails the buffer is left as it was.
int OpenStreamReadString(CStorage* pStorage, const char* pszStream, char* pBuf, size_t nSize) {
    if (!pStorage || !pszStream) return 0;
    std::unique_ptr<CStream> pStream;
    StgResult hr = pStorage->OpenStream(
        pszStream, platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ, &pStream);
    if (platform::StgFailed(hr)) {
        DebugLogF("E SRS OpSt x%x %s\n", unsigned(hr), pszStream);
        return 0;
    }
    if (pBuf && nSize) *pBuf = '\0';
    ReadStreamString(pStream.get(), pBuf, nSize);
    return 1;
}

// Reading byte by byte leaves the stream just behind the line feed, so repeated calls walk through
// the lines. The line feed is not stored, but a carriage return is. With nSize 4, "abcdef" and a
// line feed arrive as "abc" and "def", each with result 0, then as an empty text with 1. A result
// of 0 can thus mean a full buffer, the end of the stream or a failed read.
int ReadStreamString(CStream* pStream, char* pBuf, size_t nSize) {
    if (!pBuf || nSize == 0) return 0;
    size_t n = 0;
    int nLineEnd = 0;
    while (pStream && n + 1 < nSize) {
        char ch = 0;
        uint32_t nRead = 0;
        if (platform::StgFailed(pStream->Read(&ch, 1, &nRead)) || nRead == 0) break;
        if (ch == '\n') {
            nLineEnd = 1;
            break;
        }
        pBuf[n++] = ch;
    }
    pBuf[n] = '\0';
    return nLineEnd;
}

// The test is a real exclusive open, released on return, so a stream that exists but cannot be
// opened this way also counts as missing.
int StreamExists(CStorage* pStorage, const char* pszStream) {
    if (!pStorage || !pszStream) return 0;
    std::unique_ptr<CStream> pStream;
    return platform::StgSucceeded(pStorage->OpenStream(
        pszStream, platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ, &pStream));
}

int StreamSeek(CStream* pStream, uint64_t nPosition) {
    // Seek takes a signed offset; a position above INT64_MAX would turn negative in the cast.
    if (!pStream || nPosition > uint64_t(INT64_MAX)) return 0;
    return platform::StgSucceeded(pStream->Seek(int64_t(nPosition), platform::STREAM_SEEK_SET));
}

// The file receives the characters alone, without terminator or length; a null text gives an empty
// file.
int StringToFile(const char* pszText, const char* pszPath) {
    try {
        File file;
        if (!pszPath || !file.Open(HostPathOf(pszPath).string(),
                                   File::modeCreate | File::modeWrite | File::shareExclusive))
            return 0;
        std::string_view text = OrEmpty(pszText);
        return ArchiveWrite(file, text.data(), text.size());
    } catch (...) {
        DebugLogF("C S2F %p %s\n", static_cast<const void*>(pszText), OrEmpty(pszPath));
        return 0;
    }
}

// The count is checked against what the source holds before a byte is copied, and the target
// appears only complete.
int32_t CopyCountedBlockToFile(File& source, const char* pszTarget) {
    CReplacingFile out;
    uint32_t nError = 0;
    // With a null target Create is not called and nError stays 0, so 87 is answered in its place
    // and 0 keeps meaning success.
    if (!pszTarget || !out.Create(HostPathOf(pszTarget), nError))
        return int32_t(nError ? nError : 87);
    try {
        uint8_t count[4];
        if (source.Read(count, sizeof count) != sizeof count) return E_ACCESSDENIED;
        // The count is stored low byte first: 10 27 00 00 is 0x2710, or 10000 bytes.
        uint64_t nCount = uint64_t(count[0]) | uint64_t(count[1]) << 8 | uint64_t(count[2]) << 16 |
                          uint64_t(count[3]) << 24;
        uint64_t nPos = source.GetPosition();
        uint64_t nLength = source.GetLength();
        // Testing nPos first keeps the subtraction from wrapping. With a length of 100 and
        // position 4, 96 bytes remain, so a count of 97 is refused.
        if (nPos > nLength || nCount > nLength - nPos) return E_ACCESSDENIED;
        std::vector<uint8_t> block(kCountedCopyBlock);
        while (nCount > 0) {
            // A read is never larger than what is left of the count, so after success the source
            // stands right behind the block.
            size_t nWant = size_t(std::min<uint64_t>(nCount, block.size()));
            size_t nRead = source.Read(block.data(), nWant);
            // The source can still end early despite the check above; without this exit the loop
            // would not finish.
            if (nRead == 0) return E_ACCESSDENIED;
            out.Out().Write(block.data(), nRead);
            nCount -= nRead;
        }
        // A count of 0 also comes here and produces an empty target.
        out.Commit();
        return 0;
    } catch (const FileException&) {
        return E_ACCESSDENIED;
    }
}

int ArchiveWrite(File& file, const void* pData, size_t nCount) {
    try {
        file.Write(pData, nCount);
        return 1;
    } catch (const FileException& e) {
        FileErrorBox(&e, file.GetFilePath().c_str());
        return 0;
    }
}

// A short read gives 0 without a box, unlike an exception; the buffer may be partly filled and the
// position has moved.
int ArchiveRead(File& file, void* pBuf, size_t nCount) {
    try {
        return file.Read(pBuf, nCount) == nCount;
    } catch (const FileException& e) {
        FileErrorBox(&e, file.GetFilePath().c_str());
        return 0;
    }
}

// nCount is relative to the current position, and a negative one goes back.
int ArchiveSeek(File& file, int64_t nCount) {
    try {
        file.Seek(nCount, File::current);
        return 1;
    } catch (const FileException& e) {
        FileErrorBox(&e, file.GetFilePath().c_str());
        return 0;
    }
}

// Stored as a four-byte length, low byte first, then the characters without a NUL: "abc" becomes
// 03 00 00 00 61 62 63. ArchiveReadString expects this layout.
int ArchiveWriteString(File& file, const char* pszText) {
    std::string_view text = OrEmpty(pszText);
    uint32_t nLength = uint32_t(text.size());
    uint8_t length[4] = {uint8_t(nLength), uint8_t(nLength >> 8), uint8_t(nLength >> 16),
                         uint8_t(nLength >> 24)};
    if (!ArchiveWrite(file, length, sizeof length)) return 0;
    return ArchiveWrite(file, text.data(), text.size());
}

int ArchiveReadString(File& file, char* pBuf, size_t nSize) {
    if (!pBuf || nSize == 0) return 0;
    *pBuf = '\0';
    uint8_t length[4];
    if (!ArchiveRead(file, length, sizeof length)) return 0;
    int32_t nLength = int32_t(uint32_t(length[0]) | uint32_t(length[1]) << 8 |
                              uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24);
    // The length is taken as signed, so FF FF FF FF is -1 and, like 0, yields an empty text and
    // success.
    if (nLength <= 0) return 1;
    // One byte is kept for the terminator. With nSize 4 and a stored length of 10, three
    // characters are read and the position stays behind them, so a caller that reads on needs a
    // buffer larger than the text.
    size_t nWant = std::min(size_t(nLength), nSize - 1);
    try {
        size_t nRead = file.Read(pBuf, nWant);
        pBuf[nRead] = '\0';
        return nRead == nWant;
    } catch (const FileException& e) {
        FileErrorBox(&e, file.GetFilePath().c_str());
        return 0;
    }
}

// Adds the bare bytes at the current position, with no length before them, so whoever reads them
// back must know the count. An empty source writes nothing and gives 1; one that cannot be opened
// gives 0 without a box.
int CopyFileToArchive(File& file, const char* pszPath) {
    File source;
    if (!pszPath ||
        !source.Open(HostPathOf(pszPath).string(), File::modeRead | File::shareDenyWrite))
        return 0;
    std::vector<uint8_t> block(kArchiveCopyBlock);
    try {
        while (size_t nRead = source.Read(block.data(), block.size()))
            if (!ArchiveWrite(file, block.data(), nRead)) return 0;
        return 1;
    } catch (const FileException& e) {
        FileErrorBox(&e, pszPath);
        return 0;
    }
}

int CloseFileDeleteIfEmpty(File* pFile, bool& bEmpty) {
    bEmpty = false;
    if (!pFile) return 0;
    // Taken before the close because the check and the removal below work by path.
    std::string strPath = pFile->GetFilePath();
    try {
        pFile->Close();
    } catch (const FileException& e) {
        FileErrorBox(&e, strPath.c_str());
    }
    if (strPath.empty()) return 1;
    File probe;
    // Stays false when the file cannot be opened or measured, so such a file is treated as empty
    // and removed.
    bool bHolds = false;
    try {
        bHolds = probe.Open(strPath, File::modeRead | File::shareDenyNone) && probe.GetLength() > 0;
    } catch (const FileException&) {}
    // Assigning a fresh File lets go of the probe's hold before the path is removed.
    probe = File();
    if (!bHolds) {
        std::error_code ec;
        fs::remove(strPath, ec);
        // Set whether or not the removal succeeded.
        bEmpty = true;
    }
    return 1;
}

void FileErrorBox(const FileException* pException, const char* pszPath) {
    if (!pException) return;
    std::string strSystem = platform::SystemErrorText(pException->OsError());
    if (strSystem.size() >= kErrorTextRoom) strSystem.resize(kErrorTextRoom - 1);
    std::string strFormat = ResourceFormat(1088, "ss").value_or("%s:\n%s");
    char text[kFileErrorRoom];
    // The path fills the first %s and the system text the second; a format from resource 1088 has
    // to keep that order.
    BufPrintFN(text, sizeof text, strFormat.c_str(), OrEmpty(pszPath), strSystem.c_str());
    // Traced before the box opens, so the log has the message while the box still waits for an
    // answer.
    DebugLogF("FF %s\n", text);
    std::string strCaption = platform::ResourceString(1089).value_or("File Error");
    ShowMessageBox(text, strCaption.c_str(), MB_ICONERROR);
}
