/*
 * Exchanges length-prefixed frames between processes of one user over a Unix stream socket. The
 * constructor of CMessageEndpoint prepares the folder, finds out whether another instance already
 * listens, binds the socket and starts a thread that accepts and serves one connection after
 * another; the destructor signals an eventfd and joins that thread. CallEndpoint is the asking
 * side, and CountListeners runs it on one thread per socket. Both sides go through ReadFrame and
 * WriteAll, which never block in the socket call itself but wait in poll, bounded by a deadline
 * and, on the listening side, by the stop signal.
 */
#include "platform/desktop/MessageEndpoint.h"
#include "platform/process/ThreadGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The caller has checked that four bytes are there. Each byte is widened before its shift, so that
// the top one does not run into the sign of an int; the bytes 01 02 00 00 give 1 + 2 * 256 = 513
// on any host.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The one owner of a descriptor; -1 means none. A move leaves -1 behind, so a descriptor is closed
// once, and the move operations rule out copies.
class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { Reset(); }
    CFd(CFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFd& operator=(CFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) close(m_fd);
        // Without this a second Reset would close a number that the system may have given to
        // another file meanwhile.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

bool AddressOf(const std::filesystem::path& path, sockaddr_un& addr) {
    addr = {};
    const std::string& strPath = path.native();
    // The terminating zero must fit as well, so a path exactly as long as sun_path is refused:
    // with Linux's 108 bytes the longest is 107 characters. A longer path must fail here, as
    // cutting it would name another socket.
    if (strPath.empty() || strPath.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
    return true;
}

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // poll takes a negative time as "wait for ever", so a deadline that has passed must become 0,
    // which looks once and returns. The cap keeps a far deadline within int.
    return left.count() <= 0 ? 0 : int(std::min<int64_t>(left.count(), 1 << 30));
}

// Waits until fd is ready for events, the deadline passes or stop (when given) is signalled.
bool WaitFor(int fd, short events, Clock::time_point deadline, int stopFd) {
    for (;;) {
        // The time left is worked out anew on each round, so signals that interrupt poll do not
        // prolong the wait.
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int nReady = poll(fds, stopFd >= 0 ? 2 : 1, MsLeft(deadline));
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0) return false;
        // Stop is looked at first and wins even when fd is ready too, so that shutdown is not held
        // up by a busy peer.
        if (stopFd >= 0 && fds[1].revents) return false;
        // An error or hang-up counts as ready as well; the caller's next send or recv then meets
        // it and ends the transfer.
        return fds[0].revents != 0;
    }
}

// Sends the frame in as many parts as the socket takes. The deadline is looked at only when the
// socket's buffer is full.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline, int stopFd) {
    size_t nDone = 0;
    while (nDone < bytes.size()) {
        ssize_t n =
            send(fd, bytes.data() + nDone, bytes.size() - nDone, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            nDone += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline, stopFd)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads until decode finds a whole frame (true) or a bad one, the peer ends or time runs out.
template <class Decode>
bool ReadFrame(int fd, Clock::time_point deadline, int stopFd, Decode decode) {
    // The buffer is decoded from its front after each read, because a stream may deliver a frame
    // in any pieces. Bytes behind the first whole frame are dropped with the buffer, so a
    // connection carries one frame in each direction.
    std::vector<uint8_t> buffer;
    uint8_t chunk[4096];
    for (;;) {
        size_t nUsed = 0;
        EFrameRead read = decode(std::span<const uint8_t>(buffer), nUsed);
        if (read == EFrameRead::eWhole) return true;
        if (read == EFrameRead::eBad) return false;
        ssize_t n = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n > 0) {
            buffer.insert(buffer.end(), chunk, chunk + n);
            continue;
        }
        // The peer closed its side before the frame was whole; more waiting would bring nothing.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(fd, POLLIN, deadline, stopFd)) return false;
    }
}

bool PeerIsThisUser(int fd, uid_t* pUid) {
    ucred cred{};
    socklen_t nLen = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &nLen) != 0) return false;
    // Filled in for a foreign user too, so that Serve can name the user it refuses.
    if (pUid) *pUid = cred.uid;
    // The effective user of the peer when it connected.
    return cred.uid == geteuid();
}

// Connects without waiting; a full backlog fails at once.
CFd ConnectTo(const std::filesystem::path& path, int* pError) {
    sockaddr_un addr;
    if (!AddressOf(path, addr)) {
        // An empty path is reported with this code as well.
        if (pError) *pError = ENAMETOOLONG;
        return {};
    }
    CFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.Get() < 0) return {};
    if (connect(sock.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (pError) *pError = errno;
        return {};
    }
    return sock;
}

}  // namespace

// A request is its length, the message, the parameter and the text, where the length does not
// count itself. A message with the text "raise" has length 8 + 5 = 13 and uses 17 bytes. msg and
// nUsed are written only when the frame is whole.
EFrameRead DecodeProcessMessage(std::span<const uint8_t> bytes, ProcessMessage& msg,
                                size_t& nUsed) {
    if (bytes.size() < 4) return EFrameRead::eNeedMore;
    uint32_t nLength = Get32(bytes.data());
    // The test for 8 must come first, or the unsigned subtraction would wrap. Judging the length
    // before the rest has arrived keeps a peer from making the buffer grow towards an absurd size.
    if (nLength < 8 || nLength - 8 > kEndpointMaxText) return EFrameRead::eBad;
    if (bytes.size() - 4 < nLength) return EFrameRead::eNeedMore;
    msg.nMessage = Get32(bytes.data() + 4);
    msg.nParam = int32_t(Get32(bytes.data() + 8));
    msg.strText.assign(reinterpret_cast<const char*>(bytes.data()) + 12, nLength - 8);
    nUsed = 4 + size_t(nLength);
    return EFrameRead::eWhole;
}

std::vector<uint8_t> EncodeEndpointAnswer(const EndpointAnswer& answer) {
    std::vector<uint8_t> frame;
    // A longer text is cut here, since the peer's decoder would refuse the whole answer. The
    // length below is taken from the cut text.
    size_t nText = std::min(answer.strText.size(), kEndpointMaxText);
    frame.reserve(12 + nText);
    Put32(frame, uint32_t(8 + nText));
    // The low half goes first. Going through uint64_t keeps the bits of a negative result: -1
    // travels as eight bytes of 0xFF and is put together as -1 again.
    Put32(frame, uint32_t(uint64_t(answer.nResult)));
    Put32(frame, uint32_t(uint64_t(answer.nResult) >> 32));
    frame.insert(frame.end(), answer.strText.begin(), answer.strText.begin() + ptrdiff_t(nText));
    return frame;
}

EFrameRead DecodeEndpointAnswer(std::span<const uint8_t> bytes, EndpointAnswer& answer,
                                size_t& nUsed) {
    if (bytes.size() < 4) return EFrameRead::eNeedMore;
    uint32_t nLength = Get32(bytes.data());
    // The same order of checks as for requests: the lower bound before the subtraction, the limit
    // before waiting for more.
    if (nLength < 8 || nLength - 8 > kEndpointMaxText) return EFrameRead::eBad;
    if (bytes.size() - 4 < nLength) return EFrameRead::eNeedMore;
    answer.nResult =
        int64_t(uint64_t(Get32(bytes.data() + 4)) | uint64_t(Get32(bytes.data() + 8)) << 32);
    answer.strText.assign(reinterpret_cast<const char*>(bytes.data()) + 12, nLength - 8);
    nUsed = 4 + size_t(nLength);
    return EFrameRead::eWhole;
}

bool MakePrivateRuntimeFolder(const std::filesystem::path& folder, std::string& strError) {
    if (folder.empty()) {
        strError = "no runtime folder";
        return false;
    }
    // Each level below the runtime parent is made private as it is made, and must be a folder
    // of this user closed to others: a level in a shared temporary folder could be another
    // user's, made first. A folder elsewhere (a test's) is checked at its own level only.
    const std::filesystem::path parent = RuntimeParentFolder().lexically_normal();
    const std::filesystem::path normal = folder.lexically_normal();
    const std::filesystem::path below = normal.lexically_relative(parent);
    // With the parent /run/x the folder /run/x/a/b gives "a/b" and counts as below it; /tmp/t
    // gives a path that begins with ".." and does not. The parent itself gives "." and is treated
    // like a folder elsewhere. The test for empty has to come before begin() is read.
    const bool bUnderParent = !below.empty() && *below.begin() != ".." && below != ".";
    std::filesystem::path partial;
    for (const std::filesystem::path& part : normal) {
        partial /= part;
        // The runtime parent and the levels above it are given.
        if (bUnderParent && partial.native().size() <= parent.native().size()) continue;
        // An existing level is no error at this point; whether it may be used is decided by the
        // checks below.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            strError = "cannot make " + partial.string() + ": " + std::strerror(errno);
            return false;
        }
        const bool bLast = partial == normal;
        if (!bUnderParent && !bLast) continue;
        struct stat st {};
        // lstat does not follow a link, so a link to a folder fails here even when its target
        // would pass.
        if (lstat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            strError = partial.string() + " is no folder";
            return false;
        }
        if (st.st_uid != geteuid()) {
            strError = partial.string() + " belongs to another user";
            return false;
        }
        // 077 covers the rights of group and others. A folder of mode 0755 leaves 055 and is set
        // to 0700; one that is closed already is not touched.
        if ((st.st_mode & 077) != 0 && chmod(partial.c_str(), 0700) != 0) {
            strError = "cannot close " + partial.string() + " to others";
            return false;
        }
    }
    return true;
}

// What the endpoint's thread works with. It stays at one heap address, so the thread's pointer
// holds when ownership moves. The fields are filled before the thread starts and not changed while
// it runs, which is why there is no lock.
struct CMessageEndpoint::CImpl {
    CFd listener;
    CFd stop;
    // Inode and device of the socket file as bound, by which the destructor recognises it.
    ino_t nInode = 0;
    dev_t nDevice = 0;
    Handler handler;
    Log log;
    std::chrono::milliseconds limit{};
    std::thread thread;

    void Write(const std::string& strLine) {
        if (log) log(strLine);
    }

    void Serve(int fd) {
        uid_t nUid = 0;
        if (!PeerIsThisUser(fd, &nUid)) {
            Write("W Endpoint: peer of user " + std::to_string(nUid) + " refused\n");
            return;
        }
        // The limit covers the whole request and not each read, so a peer that sends byte by byte
        // cannot hold the thread longer; other peers wait in the backlog meanwhile.
        Clock::time_point deadline = Clock::now() + limit;
        ProcessMessage msg;
        bool bWhole =
            ReadFrame(fd, deadline, stop.Get(), [&](std::span<const uint8_t> bytes, size_t& nUsed) {
                EFrameRead read = DecodeProcessMessage(bytes, msg, nUsed);
                if (read == EFrameRead::eBad) Write("W Endpoint: bad request frame\n");
                return read;
            });
        if (!bWhole) return;
        EndpointAnswer answer;
        // An exception from the handler must not end the service for later peers. The message
        // number is logged in hexadecimal, 1189 as 0x4a5, and the peer receives the result 0 with
        // an empty text.
        try {
            answer = handler(msg);
        } catch (...) {
            Write("C Endpoint 0x" + [&] {
                char sz[16];
                snprintf(sz, sizeof(sz), "%x", msg.nMessage);
                return std::string(sz);
            }() + "\n");
            answer = {};
        }
        // A notifying peer has gone already; its answer goes nowhere.
        WriteAll(fd, EncodeEndpointAnswer(answer), Clock::now() + limit, stop.Get());
    }

    void Run() {
        for (;;) {
            pollfd fds[2] = {{listener.Get(), POLLIN, 0}, {stop.Get(), POLLIN, 0}};
            // Sleeps without a time limit; a connection or the stop signal wakes it.
            int nReady = poll(fds, 2, -1);
            if (nReady < 0 && errno == EINTR) continue;
            // Stop is tested before accept, so connections still in the backlog are not served
            // during shutdown.
            if (nReady < 0 || fds[1].revents) return;
            CFd conn(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (conn.Get() < 0) {
                // Out of descriptors or memory: wait a little rather than spin on the backlog.
                if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // conn closes its descriptor at the end of this round, which also tells a refused
            // peer, waiting for its answer, that none will come.
            Serve(conn.Get());
        }
    }
};

CMessageEndpoint::CMessageEndpoint(const std::filesystem::path& folder, const std::string& strName,
                                   Handler handler, Log log, std::chrono::milliseconds limit)
    : m_path(folder / strName) {
    // Each early return leaves the state that Fail set.
    [&] {
        // strError is taken by value, so m_strError itself can be passed in and moved back.
        auto Fail = [&](EState state, std::string strError) {
            m_state = state;
            m_strError = std::move(strError);
            if (log) log("W Endpoint: " + m_strError + "\n");
        };
        if (!MakePrivateRuntimeFolder(folder, m_strError)) return Fail(EState::eFailed, m_strError);
        sockaddr_un addr;
        if (!AddressOf(m_path, addr)) return Fail(EState::eFailed, "the socket's path is too long");

        struct stat st {};
        if (lstat(m_path.c_str(), &st) == 0) {
            // Anything but a socket of this user is left where it is: the path is cleared only of
            // what an earlier instance can have left behind.
            if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
                return Fail(EState::eFailed, m_path.string() + " is no socket of this user");
            int nError = 0;
            // Connecting is the test for life, as the file alone outlasts its process. A full
            // backlog (EAGAIN) proves a listener just as a connection does. The probe closes
            // without sending, which the other side takes as a peer that ended early.
            CFd probe = ConnectTo(m_path, &nError);
            if (probe.Get() >= 0 || nError == EAGAIN)
                return Fail(EState::eOtherInstance,
                            "another instance listens at " + m_path.string());
            // Nobody listens: the socket of an instance that ended without removing it.
            if (nError == ECONNREFUSED) unlink(m_path.c_str());
        }

        auto pImpl = std::make_unique<CImpl>();
        pImpl->listener = CFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // An eventfd stays readable once written, and nothing here reads it, so the one signal is
        // seen by the running poll and by each later one.
        pImpl->stop = CFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (pImpl->listener.Get() < 0 || pImpl->stop.Get() < 0)
            return Fail(EState::eFailed, std::string("no socket: ") + std::strerror(errno));
        if (bind(pImpl->listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) !=
            0) {
            // bind makes the file and fails when one exists, so a program that bound the path
            // after the probe above is reported as another instance.
            if (errno == EADDRINUSE)
                return Fail(EState::eOtherInstance,
                            "another instance listens at " + m_path.string());
            return Fail(EState::eFailed,
                        "cannot bind " + m_path.string() + ": " + std::strerror(errno));
        }
        // The folder is closed to others already; the socket too, for a folder someone opens later.
        if (chmod(m_path.c_str(), 0600) != 0 || listen(pImpl->listener.Get(), 16) != 0 ||
            lstat(m_path.c_str(), &st) != 0) {
            // Closing the descriptor does not remove the file that bind made.
            unlink(m_path.c_str());
            return Fail(EState::eFailed, "cannot listen at " + m_path.string());
        }
        // st now describes the new socket, no longer the file found at the start.
        pImpl->nInode = st.st_ino;
        pImpl->nDevice = st.st_dev;
        // Moved only here, after the last Fail, which still writes through log.
        pImpl->handler = std::move(handler);
        pImpl->log = std::move(log);
        pImpl->limit = limit;
        // Started last, when the fields that Run and Serve read are set. The move into m_pImpl
        // below passes on the pointer and leaves the object in place.
        pImpl->thread = std::thread([p = pImpl.get()] {
            CThreadGuard guard;
            p->Run();
        });
        m_pImpl = std::move(pImpl);
        m_state = EState::eListening;
    }();
}

CMessageEndpoint::~CMessageEndpoint() {
    // There is an implementation only after a successful start, so an endpoint that found another
    // instance does not touch that one's socket.
    if (!m_pImpl) return;
    uint64_t nOne = 1;
    [[maybe_unused]] ssize_t n = write(m_pImpl->stop.Get(), &nOne, sizeof(nOne));
    // A handler that is running is waited for. The endpoint must therefore not be destroyed from
    // its own handler, where the thread would join itself.
    m_pImpl->thread.join();
    // Only our own socket: a later instance may have replaced it meanwhile.
    struct stat st {};
    if (lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_pImpl->nInode &&
        st.st_dev == m_pImpl->nDevice)
        unlink(m_path.c_str());
}

std::optional<EndpointAnswer> CallEndpoint(const std::filesystem::path& path,
                                           const ProcessMessage& msg,
                                           std::chrono::milliseconds limit) {
    // The receiver would refuse such a frame as bad, so it is not sent at all.
    if (msg.strText.size() > kEndpointMaxText) return std::nullopt;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
        return std::nullopt;
    // One deadline for sending and receiving together, so the whole call keeps to limit.
    Clock::time_point deadline = Clock::now() + limit;
    CFd sock = ConnectTo(path, nullptr);
    // The check above was about the file's owner; this one is about the process behind the socket,
    // and it comes before a byte of the request is sent.
    if (sock.Get() < 0 || !PeerIsThisUser(sock.Get(), nullptr)) return std::nullopt;
    if (!WriteAll(sock.Get(), EncodeProcessMessage(msg), deadline, -1)) return std::nullopt;
    EndpointAnswer answer;
    bool bWhole =
        ReadFrame(sock.Get(), deadline, -1, [&](std::span<const uint8_t> bytes, size_t& nUsed) {
            return DecodeEndpointAnswer(bytes, answer, nUsed);
        });
    if (!bWhole) return std::nullopt;
    return answer;
}

int CountListeners(const std::filesystem::path& folder, const ProcessMessage& msg, int64_t nReply,
                   std::chrono::milliseconds limit) {
    if (folder.empty()) return 0;
    std::error_code ec;
    std::vector<std::filesystem::path> sockets;
    // With ec a missing or unreadable folder ends the loop without an exception; the sockets found
    // until then are still asked.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
            sockets.push_back(it->path());
    }
    // One asker per socket, each with the whole limit, so that the slowest bounds the count.
    std::atomic<int> nCount{0};
    std::vector<std::thread> askers;
    askers.reserve(sockets.size());
    for (const std::filesystem::path& socket : sockets)
        askers.emplace_back([&nCount, &msg, socket, nReply, limit] {
            std::optional<EndpointAnswer> answer = CallEndpoint(socket, msg, limit);
            // An answer with another result does not count. With nReply 0x3DD17E5A, two listeners
            // that give it and a third that stays silent make 2.
            if (answer && answer->nResult == nReply) nCount.fetch_add(1);
        });
    for (std::thread& asker : askers) asker.join();
    return nCount.load();
}

}  // namespace platform
