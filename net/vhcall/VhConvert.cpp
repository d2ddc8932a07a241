// File conversion, debugging and library functions for scripts: zlib streams, the raw dump of a
// picture, MIME and uuencoded files, shell links, internal values to peek at, and shared objects
// of the program folder. Every name of a file read passes the path guard, every name of a file
// written the write guard too, before anything happens.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/files/ByteStream.h"
#include "base/files/ZipFile.h"
#include "base/image/Dib.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextEncoders.h"
#include "net/HttpJob.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "net/mime/MimeFile.h"
#include "net/vhcall/VhCallNet.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "platform/process/PluginLibrary.h"
#include "platform/text/Text1252.h"
#include "platform/threads/TaskQueue.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/raster/SoftRenderer.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

// Used when the script leaves the level nil.
constexpr int kDefaultZipLevel = 6;
constexpr char kDllVersionCaption[] = "DLL Version Information";
// The application's commands that DebugPeek 100 and 101 run.
constexpr uint32_t kCmdDebugNothing = 32818;
constexpr uint32_t kCmdMonitorOptions = 32829;

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// A value that VhText gives no text for becomes an empty string, so the handler carries on to its
// guard with an empty name.
std::string TextArg(const CPoly& value) { return VhText(value).value_or(""); }

// An input file: the path guard's host path.
std::string InputPath(const CPoly& value) { return VhGuardPath(TextArg(value)).string(); }

// An output file: the path guard, then the write guard.
std::string OutputPath(const CPoly& value) {
    // The path guard's result is dropped, because it is called only for its check. The path used
    // is the one the write guard returns.
    const std::string strPath = TextArg(value);
    VhGuardPath(strPath);
    return VhGuardWritePath(strPath).string();
}

// Lets the uuencode functions read from an open file. It only refers to the file, so the file must
// outlive it, and closing stays with the handler.
class CFileReader : public CByteReader {
public:
    explicit CFileReader(platform::File& file) : m_file(file) {}
    size_t Read(void* pBuf, size_t nCount) override { return m_file.Read(pBuf, nCount); }

private:
    platform::File& m_file;
};

// The writing counterpart, with the same rule on lifetime. A FileException from the file is not
// caught here, which leaves it to the handler's own catch.
class CFileWriter : public CByteWriter {
public:
    explicit CFileWriter(platform::File& file) : m_file(file) {}
    void Write(const void* pData, size_t nCount) override { m_file.Write(pData, nCount); }

private:
    platform::File& m_file;
};

// The name after the last separator, as the script wrote it.
std::string FileNameOf(const std::string& strPath) {
    // Both kinds of separator count, so "pics\old/a.gif" gives "a.gif". A path that ends in a
    // separator gives an empty name.
    const size_t nSep = strPath.find_last_of("\\/");
    return nSep == std::string::npos ? strPath : strPath.substr(nSep + 1);
}

// The cast cuts toward zero: 0.129 times 100 gives 12.
int32_t Scaled(double dValue, double dFactor) { return int32_t(dValue * dFactor); }

}  // namespace

// ---- file conversion ----

CPoly SfFileCompress(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    // Any level other than nil goes to Compress as VhInt converts it.
    const int nLevel = pArgs[2].IsNil() ? kDefaultZipLevel : VhInt(pArgs[2]);
    CZipFile zip;
    return Bool(zip.Compress(strIn.c_str(), strOut.c_str(), nLevel) != 0);
}

CPoly SfFileDeCompress(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    CZipFile zip;
    return Bool(zip.Decompress(strIn.c_str(), strOut.c_str()) != 0);
}

CPoly SfFileProcPic(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    DIBHandle hDIB = DIBLoad(strIn.c_str(), true);
    // The header is read only after both checks, since a file that did not load has none to read.
    if (!hDIB || !DIBHolds(hDIB)) return Bool(false);
    const uint8_t* pHeader = hDIB.Lock();
    const CDIBInfoHeader info = CDIBInfoHeader::Read(pHeader);
    // Rows are counted with their padding, and the product is made in 64 bits so that large
    // pictures do not wrap. A picture of 100 by 50 at 24 bits has 300 bytes a row, so 15000 bytes
    // follow the head.
    const uint64_t nRowBytes = DIBRowBytes(info.biWidth, info.biBitCount);
    // A negative height counts as no rows here, while the head below still stores the height as it
    // was read.
    const uint64_t nPixels = nRowBytes * uint64_t(info.biHeight < 0 ? 0 : info.biHeight);
    platform::File out;
    // An output that cannot be made still counts as done.
    if (!out.Open(strOut, platform::File::modeCreate | platform::File::modeReadWrite |
                              platform::File::shareExclusive))
        return Bool(true);
    // The head holds the bit count at 0, the low half of the compression at 2, the width at 4, the
    // bytes per row at 8 and the height at 12. Anyone who reads these dumps depends on this
    // layout.
    uint8_t head[16];
    dib::Put16(head, info.biBitCount);
    dib::Put16(head + 2, uint16_t(info.biCompression & 0xFFFF));
    dib::Put32(head + 4, uint32_t(info.biWidth));
    dib::Put32(head + 8, uint32_t(nRowBytes));
    dib::Put32(head + 12, uint32_t(info.biHeight));
    try {
        out.Write(head, sizeof head);
        // Only the pixel rows follow the head. No colour table is written, so a palette picture is
        // dumped as bare indexes.
        out.Write(DIBBits(pHeader), size_t(nPixels));
        out.Close();
    } catch (const platform::FileException&) {
        // A partly written file stays; the picture was read.
    }
    return Bool(true);
}

CPoly SfFileToMime(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    return Bool(EncodeFileToMime(strIn, strOut) != 0);
}

CPoly SfFileFromMime(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    return Bool(DecodeFileFromMime(strIn, strOut) != 0);
}

CPoly SfFileUUEncode(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    platform::File in, out;
    // The input is opened first, so a missing one returns before modeCreate touches the output.
    if (!in.Open(strIn, platform::File::modeRead)) return Bool(false);
    if (!out.Open(strOut, platform::File::modeCreate | platform::File::modeReadWrite))
        return Bool(false);
    try {
        // The permission bits as the run time shows them: read-only or read and write for all.
        const unsigned nMode = in.Stat().m_bOwnerWrite ? 0666 : 0444;
        char header[600];
        // For a writable file "pics\a.gif" the line is "begin 666 a.gif". The name comes from the
        // script's own text, not from the host path the guard returned.
        const int nHeader = std::snprintf(header, sizeof header, "begin %o %s\n", nMode & 0777,
                                          FileNameOf(TextArg(pArgs[0])).c_str());
        // snprintf returns the length it wanted, which may exceed the buffer; the minimum keeps
        // the write to the 599 characters that can be stored.
        out.Write(header, size_t(std::min<int>(nHeader, int(sizeof header) - 1)));
        CFileReader reader(in);
        CFileWriter writer(out);
        const int nResult = UUEncodeFile(reader, writer);
        // This line closes the frame that the begin line opened, and it is written whatever
        // nResult says. Only the returned value tells of a failed encoding.
        out.Write("end\n", 4);
        // Closing inside the try turns a failure at this point into false as well.
        out.Close();
        return Bool(nResult != 0);
    } catch (const platform::FileException&) {
        return Bool(false);
    }
}

CPoly SfFileUUDecode(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strIn = InputPath(pArgs[0]);
    const std::string strOut = OutputPath(pArgs[1]);
    platform::File in, out;
    if (!in.Open(strIn, platform::File::modeRead)) return Bool(false);
    if (!out.Open(strOut, platform::File::modeCreate | platform::File::modeWrite))
        return Bool(false);
    try {
        CFileReader reader(in);
        CFileWriter writer(out);
        // The decoder gets nothing but the two streams, so a file name inside the encoded text
        // cannot change where the output goes.
        const int nResult = UUDecodeFile(reader, writer);
        out.Close();
        return Bool(nResult != 0);
    } catch (const platform::FileException&) {
        return Bool(false);
    }
}

CPoly SfFileImportPic(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The guard still runs on the name, although the result is false for every input.
    InputPath(pArgs[0]);
    return Bool(false);
}

CPoly SfFileImportResize(RuntimeThread&, CPoly* pArgs, uint32_t) {
    InputPath(pArgs[0]);
    return Bool(false);
}

CPoly SfFileConvertPic(RuntimeThread&, CPoly* pArgs, uint32_t) {
    InputPath(pArgs[0]);
    OutputPath(pArgs[1]);
    return Bool(false);
}

CPoly SfFileFullScreen(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

namespace {

// Where a link goes: a path scripts may write, or else a new entry of the user's desktop
// named after the link's title. Empty when neither can be.
std::filesystem::path LinkFile(const std::string& strLink) {
    // The writable path wins. Otherwise only the title survives: "C:\Links\My House.lnk" becomes
    // "My House.desktop" on the desktop. Since FileNameOf has removed the folders, the title
    // cannot lead out of it.
    if (std::optional<std::filesystem::path> host = ResolveWritablePath(strLink)) return *host;
    const std::filesystem::path desktop = platform::UserDesktopFolder();
    std::string strTitle = FileNameOf(strLink);
    // Only the last extension goes, so "a.b.lnk" keeps "a.b", while ".lnk" leaves an empty title
    // and is refused below.
    if (const size_t nDot = strTitle.rfind('.'); nDot != std::string::npos) strTitle.resize(nDot);
    const bool bPlain =
        !strTitle.empty() && std::none_of(strTitle.begin(), strTitle.end(), [](char ch) {
            // Without the cast, accented letters would be negative where char is signed and would
            // be taken for control characters.
            return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
        });
    if (desktop.empty() || !bPlain) return {};
    // Script text is in the Windows code page, while the host's file name is built in UTF-8.
    return desktop / (platform::AnsiToUtf8(strTitle) + ".desktop");
}

}  // namespace

CPoly SfCreateLink(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::filesystem::path link = LinkFile(TextArg(pArgs[1]));
    // Nothing that exists is ever replaced.
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // existing. A failed query reports another type than not_found and is refused too.
    if (link.empty() ||
        std::filesystem::symlink_status(link, ec).type() != std::filesystem::file_type::not_found)
        return Bool(false);
    return Bool(CreateShortcut(TextArg(pArgs[0]).c_str(), link.c_str(),
                               TextArg(pArgs[2]).c_str()) == kResultOk);
}

// ---- debugging ----

CPoly SfDebugSetVal(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(0); }

// Turns a number into one internal value for a script. An unknown number gives -1, but so do 100
// and 101 after running their commands, so -1 alone does not mean that nothing happened.
CPoly SfDebugPeek(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CSceneState& state = SceneState();
    const CScene* pScene = TheScene();
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    // Without a renderer the values are all zero, so cases 18 to 21 then answer 0.
    const std::array<double, 6> frustum =
        pRenderer ? pRenderer->Frustum() : std::array<double, 6>{};
    switch (VhInt(pArgs[0])) {
        case 0:
            return CPoly::Int(state.nBusy);
        case 1:
            return CPoly::Int(state.nTickNesting);
        case 2:
            return CPoly::Int(pScene ? pScene->StepActorsDepth() : 0);
        case 3:
            return CPoly::Int(pScene ? pScene->StepOwnerDepth() : 0);
        case 4:
            // Relaxed order is enough, because the value is only reported and no other data is
            // read on the strength of it.
            return CPoly::Int(ActorsUpdatedTime.load(std::memory_order_relaxed));
        // One flag stands for both marks: a step of the actors clears it.
        case 5:
        case 6:
            return CPoly::Int(ActorsPort()->ActorsAreFlagged() ? 1 : 0);
        case 7:
            return CPoly::Int(state.bRedrawNeeded ? 1 : 0);
        case 8:
            return CPoly::Int(pScene && pScene->m_bSpritesChanged ? 1 : 0);
        case 9:
            return CPoly::Int(state.bBalloonRedraw ? 1 : 0);
        case 10:
            return CPoly::Int(state.bFullFramePending ? 1 : 0);
        case 11:
            return CPoly::Int(LiveBalloonCount());
        case 12:
            return CPoly::Int(EntriesInProgress().load());
        case 13:
            return CPoly::Int(int32_t(ShowInternal.load()));
        // The main frame's menu switch.
        case 14:
            return CPoly::Int(ShellPort()->MainMenuShown() ? 1 : 0);
        case 15:
            return CPoly::Int(GetSocketDelay(0));
        case 16:
            return CPoly::Int(GetSocketDelay(1));
        case 17:
            return CPoly::Int(GetSocketDelay(2));
        case 18:
            // Scripts get whole numbers, so fractions are scaled up first: 0.125 is reported as
            // 12500. Cases 20 and 21 use smaller factors, and a script must divide by the factor
            // of its case.
            return CPoly::Int(Scaled(frustum[0], 100000.0));
        case 19:
            return CPoly::Int(Scaled(frustum[2], 100000.0));
        case 20:
            return CPoly::Int(Scaled(frustum[4], 100.0));
        case 21:
            return CPoly::Int(Scaled(frustum[5], 1.0));
        case 100:
            ShellPort()->ExecCommand(kCmdDebugNothing);
            return CPoly::Int(-1);
        case 101:
            ShellPort()->ExecCommand(kCmdMonitorOptions);
            return CPoly::Int(-1);
        default:
            return CPoly::Int(-1);
    }
}

// The text is converted and stored in the posted task before this call returns, because the
// arguments belong to the call and the task may run after it has ended.
CPoly SfExecStrMsg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The main thread runs its own copy later; the caller goes on at once.
    platform::MainQueue().Post(
        [strSource = VhText(pArgs[0]).value_or("")] { RunScriptTextOnMain(strSource); },
        kMsgRunScriptText);
    // True says that the text was queued, not that it ran or succeeded.
    return Bool(true);
}

CPoly SfDispDLLVer(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // With 1 the box shows what the thread's scratch buffer already holds; any other number
    // empties the buffer first, so the box comes up blank.
    if (VhInt(pArgs[0]) != 1) thread.m_scratch[0] = '\0';
    // The length is bounded by the buffer size, so text that fills it without a terminator is not
    // read past its end.
    const std::string strText(thread.m_scratch,
                              strnlen(thread.m_scratch, RuntimeThread::kScratchSize));
    ShellPort()->MessageBox(strText, kDllVersionCaption, MB_OK, 0);
    return CPoly::Nil();
}

// ---- libraries ----

CPoly SfLoadLibrary(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Only a shared object of the program folder: the read guard refuses any other.
    const std::filesystem::path file = VhGuardPath(TextArg(pArgs[0]));
    std::unique_ptr<platform::CPluginLibrary> pLibrary =
        platform::CPluginLibrary::Open(file.filename().string(), file.parent_path());
    // 0 stands for failure, and SfFreeLibrary refuses it.
    if (!pLibrary) return CPoly::Int(0);
    // The table takes over the library, and the script holds only a number. The class stored with
    // it lets SfFreeLibrary tell a library from a script socket.
    return CPoly::Int(int32_t(platform::HandleTable().Add(
        kScriptLibraryClass, std::shared_ptr<platform::CPluginLibrary>(std::move(pLibrary)))));
}

CPoly SfFreeLibrary(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The tag is tested before the value is read as an integer. Negative numbers must stop here,
    // since the cast below would turn them into large handles.
    if (pArgs[0].Tag() != kPolyInt || pArgs[0].IntValue() <= 0) return Bool(false);
    const uint32_t nHandle = uint32_t(pArgs[0].IntValue());
    platform::CHandleTable& table = platform::HandleTable();
    // A stale or forged number, or one of a socket, names no library.
    if (!table.Get<platform::CPluginLibrary>(nHandle, kScriptLibraryClass)) return Bool(false);
    // Free receives only the number and not the class, so it must stay behind the lookup above;
    // otherwise a script could release a socket's handle through this function.
    return Bool(table.Free(nHandle));
}

CPoly SfAfxMemDebug(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

CPoly SfAfxCheckMemory(RuntimeThread&, CPoly*, uint32_t) { return Bool(true); }
