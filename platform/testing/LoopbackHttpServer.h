#pragma once

#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platformtest {

// An HTTP server for tests on 127.0.0.1 at a free port. It answers a fixed number of requests,
// each with the next of the answers given, and then stops by itself; it also stops when no
// client comes within a few seconds, and with the object. Each answer's body goes out in
// pieces of the given size, with a pause between them, to show how a client joins short reads.
class CLoopbackHttpServer {
public:
    struct CAnswer {
        int m_nStatus = 200;
        std::string m_strBody;
        size_t m_nPiece = 0;  // 0: the body in one write
        // When set, the header lines sent instead of the usual ones (each ending in CR LF).
        std::optional<std::string> m_strHeaders = std::nullopt;
    };
    explicit CLoopbackHttpServer(std::vector<CAnswer> answers);
    ~CLoopbackHttpServer();
    CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
    CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

    int Port() const { return m_nPort; }
    std::string Url(const std::string& strPath = "/") const;
    // The requests received so far: the head (request line and header lines, CR LF kept) and
    // the body its Content-Length announced.
    std::vector<std::string> Requests() const;
    // The connections accepted so far (one that sent nothing counts too), after waiting at most
    // nWaitMs for there to be nCount of them.
    size_t WaitForConnections(size_t nCount, int nWaitMs) const;

private:
    void Serve();

    std::vector<CAnswer> m_answers;
    int m_nListen = -1;
    int m_nPort = 0;
    int m_nStopPipe[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_received;
    std::vector<std::string> m_requests;  // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace platformtest
