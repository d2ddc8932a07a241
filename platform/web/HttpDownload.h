#pragma once

// A download straight into an open file: one GET whose body the file takes block by block as it
// arrives, with no limit on its length, for the HTTP jobs of scripts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/File.h"

namespace platform {

struct CHttpDownloadTarget {
    std::string m_strServer;  // a host name or address
    std::string m_strObject;  // the path on the server, with its query
    uint16_t m_nPort = 80;
    std::string m_strAgent;
    // Sent as basic authorisation when both are given.
    std::string m_strUser;
    std::string m_strPassword;
    // The connect limit, and the stall limit of sending and receiving.
    uint32_t m_nTimeoutMs = 120000;
};

enum class EHttpDownload {
    Complete,       // the body was read to its end and written (whatever the status)
    NoLibrary,      // the HTTP library cannot be used
    ConnectFailed,  // the server's name or address could not be reached
    ReadFailed,     // the request or the reply broke off, or the file could not take a block
    Stopped,        // the block test asked to stop
};

struct CHttpDownloadCalls {
    // Once, before the first block or at the end of an empty body: the Content-Length, or -1.
    std::function<void(int64_t nTotal)> m_fnTotal;
    // Before each block is written, and now and then while waiting: false stops the download
    // (a block is then not written).
    std::function<bool()> m_fnGoOn;
    // After each block is written, with its size.
    std::function<void(size_t nBytes)> m_fnWritten;
};

// Blocks are at most this long, so a stop is noticed soon.
inline constexpr size_t kHttpDownloadBlock = 512;

// Fetches http://server:port/object into the file. The system's proxy comes from the
// environment (http_proxy, no_proxy). Control characters, blanks and bytes beyond ASCII of the
// object are sent percent-encoded, so the object never changes the request beyond its path.
EHttpDownload HttpDownload(const CHttpDownloadTarget& target, File& file,
                           const CHttpDownloadCalls& calls);

}  // namespace platform
