/*
 * Runs both ends of the file transfer protocol over stream sockets: XferGetFile and XferSendFile
 * connect to a peer and ask, while OnXferConnect answers one accepted connection. Each wraps its
 * socket in a CConn, exchanges a request line, a status and a head with date, size and checksum,
 * then moves the content in pieces and polls the job for a cancel after each piece. Received
 * content goes into a sibling file that is renamed over the target only when its length matches.
 * The socket map and two flags under g_socketsLock let the shutdown functions break blocked calls
 * from another thread.
 */
#include "net/xfer/XferConn.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferMan.h"
#include "net/xfer/XferWire.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/threads/Clock.h"

namespace fs = std::filesystem;

namespace {

template <class... A>
void XferLog(const char* pszFormat, A... args) {
    if (std::shared_ptr<CLogFile> pLog = XferLogFile()) pLog->WriteF(pszFormat, args...);
}

// The progress window is redrawn at most this often; the cancel state is read every piece.
constexpr uint32_t kRedrawMs = 100;

// The sockets of running transfers, so that the exit can end them. A socket leaves the set
// before it is closed, and the exit shuts sockets down only while it holds the lock.
std::mutex g_socketsLock;
// Each CConn enters its socket here and takes it out in its destructor, so a pointer in the map
// stays valid while the lock is held.
std::map<platform::CSocket*, bool> g_sockets;  // socket, served by the listener
bool g_bStopping = false;                      // guarded by g_socketsLock
bool g_bServerStopping = false;                // guarded by g_socketsLock

// One connection on a socket its caller owns; the socket is closed when the connection ends.
class CConn {
public:
    CConn(platform::CSocket& sock, bool bServed)
        : m_sock(sock),
          m_reader([this](void* pBuf, size_t nSize) { return m_sock.Receive(pBuf, nSize); }) {
        // The flags are tested and the socket entered under one hold of the lock. A shutdown on
        // another thread therefore either finds the socket in the map or has set its flag before
        // this test, and no connection slips between the two.
        std::lock_guard lock(g_socketsLock);
        if (g_bStopping || (bServed && g_bServerStopping))
            m_sock.Shutdown(platform::EShutdown::Both);
        g_sockets.emplace(&m_sock, bServed);
    }
    ~CConn() {
        {
            // The inner block drops the lock before Close. Were the socket still listed then, a
            // shutdown could act on a descriptor number that the system has already given to
            // something else.
            std::lock_guard lock(g_socketsLock);
            g_sockets.erase(&m_sock);
        }
        m_sock.Close();
    }
    CConn(const CConn&) = delete;
    CConn& operator=(const CConn&) = delete;

    // Repeats the socket's send until all is out: of 1000 bytes, a first send of 600 leaves 400
    // for the next round. A failure gives the negated socket error.
    int Send(const void* pData, size_t nLength) {
        const char* p = static_cast<const char*>(pData);
        size_t nLeft = nLength;
        while (nLeft > 0) {
            const int n = m_sock.Send(p, nLeft);
            if (n <= 0) return -int(platform::LastSocketError());
            p += n;
            nLeft -= size_t(n);
        }
        // Nothing to send counts as success, since callers that test for 0 or less would take a
        // length of 0 for a failure.
        return nLength ? int(nLength) : 1;
    }
    int Send(std::string_view strText) { return Send(strText.data(), strText.size()); }
    std::string ReadLine() { return m_reader.ReadLine(); }
    // Content has to be read through the line reader, not the socket, since ReadLine may already
    // have taken in bytes that follow the line.
    int Receive(void* pBuf, size_t nSize) { return m_reader.Receive(pBuf, nSize); }
    CXferLineReader& Reader() { return m_reader; }
    // Drops what the peer sent and nobody read, so the close is not a reset.
    void DiscardInput() {
        m_reader.TakePending();
        // Non-blocking mode lets the loop end as soon as nothing waits, instead of sitting out the
        // time-out. If the mode cannot be set, the draining is skipped.
        if (!m_sock.SetNonBlocking(true)) return;
        char buf[512];
        while (m_sock.Receive(buf, sizeof buf) > 0) {}
    }
    // Ends the connection; the descriptor goes with the connection object.
    void Close() { m_sock.Shutdown(platform::EShutdown::Both); }

private:
    platform::CSocket& m_sock;
    CXferLineReader m_reader;
};

// Redraws at most every kRedrawMs, and always when asked to at the end.
struct CPacer {
    uint32_t nLast = platform::TickCount();
    bool Due() {
        const uint32_t nNow = platform::TickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x60 it
        // gives 0x70, 112 ms, so a redraw is due.
        if (nNow - nLast < kRedrawMs) return false;
        nLast = nNow;
        return true;
    }
};

void StartContent(XferJob& job, int32_t nSize) {
    job.m_nStartTime = platform::TickCount();
    job.m_nTotal = nSize;
    job.m_nDone = 0;
}

// Works out milliseconds per byte and from that the seconds left. With 4000 of 10000 bytes done
// after 2000 ms the pace is 0.5, and the 6000 left take 3 seconds. Nothing done yet gives a pace
// of 0 instead of a division by zero. The result is 1, meaning go on.
int Progress(XferJob& job, bool bRedraw) {
    const int32_t nDone = job.m_nDone;
    const double dPace = nDone ? double(platform::TickCount() - job.m_nStartTime) / nDone : 0.0;
    job.m_dPace = dPace;
    // Taken in 64 bits, and as an absolute value because a file that grows while it is sent can
    // bring m_nDone past m_nTotal.
    const int64_t nLeft = std::abs(int64_t(job.m_nTotal) - nDone);
    job.m_nSecondsLeft = int32_t(double(nLeft) * dPace / 1000);
    if (bRedraw) job.CallProgressWindow();
    return 1;
}

// A sibling of the target that the content goes into first: a failed transfer leaves the target
// as it was, and a received file appears only whole.
fs::path PartPath(const fs::path& target) {
    thread_local std::mt19937 engine{std::random_device{}()};
    fs::path part = target;
    part += ".part" + std::to_string(engine() % 1000000);
    return part;
}

enum class EReceive { Ok = 0, Socket = 1, Write = 2, Cancelled = 3, TooLong = 4 };

// The content up to the close into the file; never more than nSize bytes are kept.
EReceive ReceiveToFile(CConn& conn, platform::File& file, XferJob& job, int32_t nSize) {
    std::vector<char> buf(kXferChunk);
    CPacer pacer;
    int32_t nDone = 0;
    for (;;) {
        const int n = conn.Receive(buf.data(), buf.size());
        // The peer's close is the only end mark. Whether all announced bytes came is for the
        // caller to check through m_nDone.
        if (n == 0) break;
        if (n < 0) return EReceive::Socket;
        // Tested before the write, so no surplus reaches the file: with 90 of 100 bytes kept, a
        // piece of 20 gives 110 and ends the transfer. The sum is 64-bit because nDone may be
        // close to INT32_MAX.
        if (int64_t(nDone) + n > nSize) return EReceive::TooLong;
        try {
            file.Write(buf.data(), size_t(n));
        } catch (const platform::FileException&) {
            return EReceive::Write;
        }
        nDone += n;
        if (!OnReceiveProgress(job, nDone, pacer.Due())) return EReceive::Cancelled;
    }
    OnReceiveProgress(job, nDone, true);
    return EReceive::Ok;
}

enum class ESendEnd { Done, Socket, Cancelled };

// The file's content in pieces; the count sent.
int32_t SendContent(CConn& conn, platform::File& file, XferJob& job, ESendEnd& end,
                    uint32_t& nSockError) {
    std::vector<char> buf(kXferChunk);
    CPacer pacer;
    int32_t nSent = 0;
    end = ESendEnd::Done;
    for (;;) {
        size_t nRead = 0;
        try {
            nRead = file.Read(buf.data(), buf.size());
        } catch (const platform::FileException&) {
            // A read error leaves end at Done; the caller notices it when the count sent falls
            // short of the announced size.
            break;
        }
        if (nRead == 0) break;
        const int n = conn.Send(buf.data(), nRead);
        if (n < 0) {
            nSockError = uint32_t(-n);
            end = ESendEnd::Socket;
            break;
        }
        nSent += int32_t(nRead);
        if (!OnSendProgress(job, int32_t(nRead), pacer.Due())) {
            end = ESendEnd::Cancelled;
            break;
        }
    }
    if (end == ESendEnd::Done) Progress(job, true);
    return nSent;
}

std::string DateText(const platform::File& file) {
    char szDate[64] = {};
    FileTimeText(file, szDate, sizeof szDate);
    return szDate;
}

void Show(uint32_t nId, const std::string& strPath) {
    ShellPort()->ShowXferText(XferText(nId, strPath));
}

void RemoveQuietly(const fs::path& path) {
    // The error_code form does not throw, and a missing file is no problem: a failure before the
    // content arrives has not created the part yet.
    std::error_code ec;
    fs::remove(path, ec);
}

// Moves the received part over the target and gives it the sender's time; the system error, or 0.
int FinishReceived(const fs::path& part, const fs::path& target, uint64_t nFileTime, void* pSelf,
                   const char* pszTimeFail) {
    std::error_code ec;
    fs::rename(part, target, ec);
    // Callers read 0 as success, so an error without a value of its own is turned into EIO.
    if (ec) return ec.value() ? ec.value() : EIO;
    // A time that cannot be set is only logged; the content is in place and the transfer still
    // counts as received.
    if (!SetFileTimes(target.string().c_str(), nFileTime)) XferLog(pszTimeFail, pSelf);
    return 0;
}

}  // namespace

std::string XferText(uint32_t nId, const std::string& strPath) {
    // Without the resource the text is the path alone. The path is put in by replace, not by a
    // format call, so percent signs in it stay as they are; only the first %s is filled.
    std::string strText = LoadResourceString(nId).value_or("%s");
    const size_t nAt = strText.find("%s");
    if (nAt != std::string::npos) strText.replace(nAt, 2, strPath);
    return strText;
}

// nDone is the total so far and replaces m_nDone, while OnSendProgress adds its count. For two
// pieces of 4096 bytes this one is given 4096 and then 8192, the other 4096 twice. Either returns
// 0 once the job is cancelled, which makes the content loops stop.
int OnReceiveProgress(XferJob& job, int32_t nDone, bool bRedraw) {
    if (job.m_nState == kXferCancelled) return 0;
    job.m_nDone = nDone;
    return Progress(job, bRedraw);
}

int OnSendProgress(XferJob& job, int32_t nCount, bool bRedraw) {
    if (job.m_nState == kXferCancelled) return 0;
    job.m_nDone += nCount;
    return Progress(job, bRedraw);
}

namespace {

// Connects the connection's own socket, so that the exit can break a connect under way too.
bool ConnectTo(platform::CSocket& sock, uint32_t dwAddress, int32_t nPort) {
    // The range check guards the cast to uint16_t: 65616 would otherwise turn into port 80.
    if (!sock.IsValid() || nPort <= 0 || nPort > 0xFFFF) return false;
    if (const uint32_t dwLocal = BindAddress(); dwLocal != platform::kAnyAddress && !sock.Bind(dwLocal, 0))
        return false;
    if (!TimedConnectThd(sock, {dwAddress, uint16_t(nPort)}, kXferSocketTimeOut)) return false;
    // Send and Receive count on a blocking socket with time-outs. On a non-blocking one, a read
    // with nothing waiting yet would look like a broken connection.
    return sock.SetNonBlocking(false) && sock.SetTimeOuts(kXferSocketTimeOut, kXferSocketTimeOut);
}

// The request sent and answered "200"; the failure's line is in the transfer log.
bool RequestAccepted(CConn& conn, const std::string& strRequest, void* pSelf) {
    if (conn.Send(strRequest) <= 0) {
        XferLog("XC %p CON FAIL\n", pSelf);
        return false;
    }
    const std::string strStatus = conn.ReadLine();
    if (strStatus.empty()) {
        XferLog("XC %p NO RESP\n", pSelf);
        return false;
    }
    if (strStatus.compare(0, 3, "200") != 0) {
        XferLog("XC %p err %s\n", pSelf, strStatus.substr(0, 3).c_str());
        return false;
    }
    return true;
}

}  // namespace

int XferGetFile(XferJob& job, const std::string& strUser, int32_t nPort) {
    const std::string strAddr = platform::AddressToDotted(job.m_dwPeerAddr);
    const fs::path target = platform::HostPath(job.m_strTarget);
    platform::CSocket sock(platform::ESocketType::Stream);
    CConn conn(sock, false);
    const bool bConnected = ConnectTo(sock, job.m_dwPeerAddr, nPort);
    void* pSelf = &conn;
    if (job.m_nHandle == -1)
        XferLog("XC %p R %s %s from %s at %s:%d to %s\n", pSelf, strUser.c_str(),
                job.m_strFile.c_str(), job.m_strPeerNick.c_str(), strAddr.c_str(), int(nPort),
                job.m_strTarget.c_str());
    else
        XferLog("XC %p V %s %d from %s at %s:%d to %s\n", pSelf, strUser.c_str(),
                int(job.m_nHandle), job.m_strPeerNick.c_str(), strAddr.c_str(), int(nPort),
                job.m_strTarget.c_str());
    if (!bConnected) {
        XferLog("XC %p NO CON\n", pSelf);
        Show(kIdsXferGetFailed, job.m_strTarget);
        return 0;
    }
    const fs::path part = PartPath(target);
    auto Fail = [&] {
        RemoveQuietly(part);
        Show(kIdsXferGetFailed, job.m_strTarget);
        conn.Close();
        return 0;
    };
    const std::string strRequest = job.m_nHandle == -1
                                       ? FormatXferGetRequest(strUser, job.m_strFile)
                                       : FormatXferHandleRequest(strUser, job.m_nHandle);
    if (!RequestAccepted(conn, strRequest, pSelf)) return Fail();
    CXferHead head;
    const EXferHeadResult result = ReadXferHead(conn.Reader(), head);
    if (result == EXferHeadResult::NoResponse) {
        XferLog("XC %p NO RESP\n", pSelf);
        return Fail();
    }
    if (result == EXferHeadResult::BadDate) {
        XferLog("XC %p BAD DATE %s\n", pSelf, head.strDate.c_str());
        return Fail();
    }
    XferLog("XC %p Date %s\n", pSelf, head.strDate.c_str());
    XferLog("XC %p Size %d\n", pSelf, int(head.nSize));
    XferLog("XC %p Checksum %d\n", pSelf, int(head.nChecksum));
    StartContent(job, head.nSize);
    // Stays at Write when the file cannot be opened, so that case takes the same failure path.
    EReceive received = EReceive::Write;
    {
        // The inner block closes the file before the rename below and before Fail removes it.
        platform::File file;
        if (file.Open(part.string(), platform::File::modeCreate | platform::File::modeWrite))
            received = ReceiveToFile(conn, file, job, head.nSize);
    }
    if (received != EReceive::Ok) {
        XferLog("XC %p file err %d\n", pSelf, int(received));
        return Fail();
    }
    // A close by the peer before the end looks like a normal end to ReceiveToFile; 4200 bytes of
    // an announced 5000 are caught here.
    if (job.m_nDone != head.nSize) {
        XferLog("XC %p size err %d != %d\n", pSelf, int(job.m_nDone), int(head.nSize));
        return Fail();
    }
    if (const int nError =
            FinishReceived(part, target, head.nFileTime, pSelf, "XC %p file time fail\n")) {
        XferLog("XC %p file err B %d\n", pSelf, nError);
        return Fail();
    }
    conn.Close();
    Show(kIdsXferReceived, job.m_strTarget);
    XferReceivedFollowUp(job.m_dwPeerAddr, job.m_strTarget);
    return 1;
}

int XferSendFile(XferJob& job, const std::string& strUser, int32_t nPort) {
    const std::string strAddr = platform::AddressToDotted(job.m_dwPeerAddr);
    // Opened before connecting, so a file that cannot be read costs the peer no connection.
    platform::File file;
    if (!file.Open(platform::HostPath(job.m_strFile).string(),
                   platform::File::modeRead | platform::File::shareDenyNone)) {
        DebugLogF("SndFile NF %s\n", job.m_strFile.c_str());
        return 0;
    }
    platform::CSocket sock(platform::ESocketType::Stream);
    CConn conn(sock, false);
    const bool bConnected = ConnectTo(sock, job.m_dwPeerAddr, nPort);
    void* pSelf = &conn;
    XferLog("XC %p S %s %s to %s at %s:%d\n", pSelf, strUser.c_str(), job.m_strFile.c_str(),
            job.m_strPeerNick.c_str(), strAddr.c_str(), int(nPort));
    if (!bConnected) {
        XferLog("XC %p NO CON\n", pSelf);
        return 0;
    }
    auto Fail = [&] {
        file.Close();
        conn.Close();
        Show(kIdsXferSendFailed, job.m_strFile);
        return 0;
    };
    const std::string strName = platform::HostPath(job.m_strFile).filename().string();
    if (!RequestAccepted(conn, FormatXferSendRequest(strUser, strName, job.m_strTarget), pSelf))
        return Fail();
    const std::string strDate = DateText(file);
    const uint64_t nLength = file.GetLength();
    const int32_t nSize = nLength > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(nLength);
    XferLog("XC %p S ft '%s'\n", pSelf, strDate.c_str());
    const std::string strHead = FormatXferHead(strDate, nSize);
    XferLog("XC %p S sc '%s'\n", pSelf, strHead.substr(strDate.size() + 2).c_str());
    if (conn.Send(strHead) <= 0) {
        XferLog("XC %p CON FAIL\n", pSelf);
        return Fail();
    }
    StartContent(job, nSize);
    ESendEnd end = ESendEnd::Done;
    uint32_t nSockError = 0;
    const int32_t nSent = SendContent(conn, file, job, end, nSockError);
    if (end == ESendEnd::Socket) XferLog("XC %p S sockerr %d\n", pSelf, int(nSockError));
    if (end == ESendEnd::Cancelled) XferLog("XC %p brk in cb\n", pSelf);
    // Both are needed: a read error leaves end at Done with too few bytes, and a cancel noticed
    // after the last piece leaves the count right with end at Cancelled.
    if (nSent != nSize || end != ESendEnd::Done) {
        XferLog("XC snd brk/err %d!=%d\n", int(nSent), int(nSize));
        return Fail();
    }
    file.Close();
    conn.Close();
    return 1;
}

namespace {

// The folder the main frame grants, with the name joined under it; none when refused or when the
// name would leave the folder.
std::optional<fs::path> GrantedPath(CConn& conn, bool bWrite, const CXferRequest& request,
                                    uint32_t dwPeer) {
    void* pSelf = &conn;
    std::optional<std::string> folder = ShellPort()->XferMayAccess(bWrite, request.strUser, dwPeer);
    if (!folder) return std::nullopt;
    // A visitor in no space is given no folder: nothing to read or write then.
    std::optional<fs::path> path;
    // Two checks in a row: the name must be a plain one, and ResolveUnder must yield a path for
    // it. If either fails, path stays empty and the caller answers that access is denied.
    if (!folder->empty() && IsPlainXferName(request.strName))
        path = platform::ResolveUnder(platform::HostPath(*folder), request.strName);
    if (!path) {
        std::string strJoined = *folder;
        AppendBackslash(strJoined);
        DebugLogF("XS %p SV! %s\n", pSelf, (strJoined + request.strName).substr(0, 260).c_str());
    }
    return path;
}

// Serves R and V: false when the content did not go out whole.
void ServeFile(CConn& conn, XferJob& job, const fs::path& path, const std::string& strShown) {
    void* pSelf = &conn;
    platform::File file;
    // Opened before any status goes out, so the peer hears either not found or accepted, not both.
    if (!file.Open(path.string(), platform::File::modeRead | platform::File::shareDenyNone)) {
        XferLog("XS %p NF %s\n", pSelf, strShown.c_str());
        conn.Send(kXferNotFound);
        return;
    }
    const uint64_t nLength = file.GetLength();
    const int32_t nSize = nLength > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(nLength);
    // Starts at -1, not 0, so that a status or head that fails to go out counts as a failure for
    // an empty file too, where nSize is 0.
    int32_t nSent = -1;
    if (conn.Send(kXferAccepted) > 0 && conn.Send(FormatXferHead(DateText(file), nSize)) > 0) {
        StartContent(job, nSize);
        ESendEnd end = ESendEnd::Done;
        uint32_t nSockError = 0;
        nSent = SendContent(conn, file, job, end, nSockError);
    }
    if (nSent != nSize) {
        XferLog("XS %p snd brk/err %d!=%d\n", pSelf, int(nSent), int(nSize));
        Show(kIdsXferSendFailed, strShown);
    }
    file.Close();
    conn.DiscardInput();
}

// Receives an S request's content; false after a failure (the partial file is gone).
bool ReceiveSent(CConn& conn, XferJob& job, const fs::path& path, const CXferRequest& request,
                 uint32_t dwPeer) {
    void* pSelf = &conn;
    // The sending side holds its head back until it has read this status, as XferSendFile does.
    if (conn.Send(kXferAccepted) <= 0) return false;
    CXferHead head;
    const EXferHeadResult result = ReadXferHead(conn.Reader(), head);
    if (!head.strDate.empty()) XferLog("XS %p Rcv ft %s\n", pSelf, head.strDate.c_str());
    if (result == EXferHeadResult::BadDate)
        XferLog("XS %p BAD DATE %s\n", pSelf, head.strDate.c_str());
    if (result != EXferHeadResult::Ok) return false;
    XferLog("XS %p Date %s\n", pSelf, head.strDate.c_str());
    XferLog("XS %p Size %d\n", pSelf, int(head.nSize));
    XferLog("XS %p Checksum %d\n", pSelf, int(head.nChecksum));
    StartContent(job, head.nSize);
    const fs::path part = PartPath(path);
    EReceive received = EReceive::Write;
    {
        platform::File file;
        if (file.Open(part.string(), platform::File::modeCreate | platform::File::modeWrite))
            received = ReceiveToFile(conn, file, job, head.nSize);
    }
    if (received != EReceive::Ok) {
        XferLog("XS %p file err %d\n", pSelf, int(received));
        RemoveQuietly(part);
        return false;
    }
    if (job.m_nDone != head.nSize) {
        XferLog("XS %p bad size %d!=%d\n", pSelf, int(job.m_nDone), int(head.nSize));
        RemoveQuietly(part);
        return false;
    }
    if (const int nError =
            FinishReceived(part, path, head.nFileTime, pSelf, "XS %p file time fail\n")) {
        XferLog("XS %p file err %d\n", pSelf, nError);
        RemoveQuietly(part);
        return false;
    }
    // The shell hears of the file only after the rename, so it finds the whole content at path.
    ShellPort()->XferFileReceived(request.strUser, dwPeer, path.string(), request.strAlias);
    return true;
}

}  // namespace

void OnXferConnect(platform::CSocket sock, uint32_t dwPeer) {
    // Set before the first read, so that a peer which connects and stays silent does not hold the
    // thread for good.
    sock.SetTimeOuts(kXferSocketTimeOut, kXferSocketTimeOut);
    CConn conn(sock, true);
    void* pSelf = &conn;
    if (!ShellPortInstalled()) {
        XferLog("XS %p no MF\n", pSelf);
        return;
    }
    const std::string strLine = conn.ReadLine();
    // A connection that closes before its request has nothing to report to the user.
    if (strLine.empty()) {
        XferLog("XS %p no cmd\n", pSelf);
        return;
    }
    CXferRequest request;
    if (!ParseXferRequest(strLine, request)) {
        XferLog("XS %p bad cmd %s\n", pSelf, std::string(StripLineEnd(strLine)).c_str());
        conn.Send(kXferBadRequest);
        return;
    }
    std::optional<CFileThingOffer> offer;
    if (request.cCommand == 'V') {
        offer = TakeFileThingHandle(request.nHandle, dwPeer);
        // An offer not given but still live belongs to another peer, which the V case below
        // answers with forbidden. A handle that is not live is a bad request. Taking removes the
        // offer, so one handle serves one V request, even if the transfer then fails.
        if (!offer && !IsFileThingHandle(request.nHandle)) {
            // Taken by another request meanwhile.
            XferLog("XS %p bad cmd %s\n", pSelf, std::string(StripLineEnd(strLine)).c_str());
            conn.Send(kXferBadRequest);
            return;
        }
    }
    XferJob* pJob = NewXferJob();
    pJob->m_nGet = request.cCommand == 'R';
    pJob->m_nDirection = request.cCommand == 'R' || request.cCommand == 'V';
    pJob->m_strUser = request.strUser;
    pJob->m_dwPeerAddr = dwPeer;
    pJob->m_strFile = offer ? offer->strPath : request.strName;
    // The list's reference keeps the job until DelXFServerJob; ours lasts until the end here.
    pJob->m_nRefs.fetch_add(1);
    AddXFServerJob(pJob);
    XferLog("XS %p Cmd %c %s %s\n", pSelf, request.cCommand, request.strUser.c_str(),
            pJob->m_strFile.c_str());
    // Each case leaves by break, not return, so that the job is unlisted and released below.
    switch (request.cCommand) {
        case 'R': {
            std::optional<fs::path> path = GrantedPath(conn, false, request, dwPeer);
            if (!path) {
                XferLog("XS %p access denied\n", pSelf);
                conn.Send(kXferForbidden);
                break;
            }
            ServeFile(conn, *pJob, *path, path->string());
            break;
        }
        case 'V':
            // The handle is the offering user's consent, given to one peer only.
            if (!offer) {
                XferLog("XS %p access denied\n", pSelf);
                conn.Send(kXferForbidden);
                break;
            }
            ServeFile(conn, *pJob, platform::HostPath(offer->strPath), offer->strPath);
            break;
        case 'S': {
            std::optional<fs::path> path = GrantedPath(conn, true, request, dwPeer);
            if (!path) {
                XferLog("XS %p access denied\n", pSelf);
                conn.Send(kXferForbidden);
                break;
            }
            if (!ReceiveSent(conn, *pJob, *path, request, dwPeer)) Show(kIdsXferGetFailed, path->string());
            break;
        }
        default:
            XferLog("XS unknown cmd %c\n", request.cCommand);
            conn.Send(kXferBadRequest);
            break;
    }
    DelXFServerJob(pJob);
    // The job may be freed here, so pJob must not be used afterwards.
    ReleaseXferJob(pJob);
    conn.Close();
}

void OnXferMaxConnect(platform::CSocket sock, int nWaitMs) {
    sock.SetTimeOuts(nWaitMs, kXferSocketTimeOut);
    CConn conn(sock, true);
    char buf[512];
    // The answer waits for the peer's first bytes and goes out only if some came before the close
    // or the time-out.
    if (conn.Receive(buf, sizeof buf) > 0) conn.Send(kXferTooMany);
    XferLog("XS: Too many con\n");
    conn.DiscardInput();
    conn.Close();
}

void ShutdownXferSockets(bool bStopping) {
    std::lock_guard lock(g_socketsLock);
    g_bStopping = bStopping;
    if (!bStopping) return;
    // Shut down, not closed: the blocked call in the owning thread returns, and that thread's
    // CConn closes the socket. The lock keeps destructors from erasing entries during the walk.
    for (auto [pSock, bServed] : g_sockets) pSock->Shutdown(platform::EShutdown::Both);
}

// Ends only the connections the listener handed over; transfers started from this side go on.
void ShutdownServedSockets(bool bStopping) {
    std::lock_guard lock(g_socketsLock);
    g_bServerStopping = bStopping;
    if (!bStopping) return;
    for (auto [pSock, bServed] : g_sockets)
        if (bServed) pSock->Shutdown(platform::EShutdown::Both);
}
