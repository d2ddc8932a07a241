#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/desktop/ProcessNotice.h"

// The per-user endpoint through which other programs of the same user reach a running program:
// a Unix domain socket in a folder of the runtime folder (folder 0700, socket 0600). Requests are
// the frames of ProcessNotice.h, so a program that only notifies needs nothing more; a program
// that waits reads one answer. Peers of another user are closed unanswered. Only values travel:
// a request never carries an address of either process.
namespace platform {

// The longest text of a request or an answer.
inline constexpr size_t kEndpointMaxText = 64 * 1024;
// How long the endpoint waits for a peer's request, and a request for its answer.
inline constexpr std::chrono::milliseconds kEndpointLimit{10000};

struct EndpointAnswer {
    int64_t nResult = 0;
    std::string strText;
};

enum class EFrameRead {
    eNeedMore,  // not whole yet
    eWhole,     // decoded; the frame's bytes are counted in nUsed
    eBad,       // cannot be a frame: shorter than its header or a text beyond the limit
};

// Decodes one request frame from the front of bytes.
EFrameRead DecodeProcessMessage(std::span<const uint8_t> bytes, ProcessMessage& msg, size_t& nUsed);

// The answer on the wire, little-endian: the number of bytes that follow (32 bits), the result
// (64 bits), then the text without a terminator.
std::vector<uint8_t> EncodeEndpointAnswer(const EndpointAnswer& answer);
EFrameRead DecodeEndpointAnswer(std::span<const uint8_t> bytes, EndpointAnswer& answer,
                                size_t& nUsed);

// Makes the folder (and its levels below RuntimeParentFolder) with mode 0700 and checks that each
// of those levels is a folder (no link) of this user that nobody else may enter; one of another
// user is refused with a message.
bool MakePrivateRuntimeFolder(const std::filesystem::path& folder, std::string& strError);

// The listener. Each request is handed to the handler on the endpoint's own thread, one at a
// time; its answer goes back to the peer. A peer that sends nothing whole within the limit, or a
// frame that is bad, is closed unanswered.
class CMessageEndpoint {
public:
    using Handler = std::function<EndpointAnswer(const ProcessMessage&)>;
    using Log = std::function<void(const std::string&)>;

    enum class EState {
        eListening,
        eOtherInstance,  // a live listener holds the socket: it belongs to a running instance
        eFailed,
    };

    // Binds folder/name and starts listening. A socket file whose listener has gone is replaced;
    // a live one is left alone. Log receives one line per refused peer and per failure.
    CMessageEndpoint(const std::filesystem::path& folder, const std::string& strName,
                     Handler handler, Log log = {},
                     std::chrono::milliseconds limit = kEndpointLimit);
    // Stops the thread and removes the socket file.
    ~CMessageEndpoint();
    CMessageEndpoint(const CMessageEndpoint&) = delete;
    CMessageEndpoint& operator=(const CMessageEndpoint&) = delete;

    EState State() const { return m_state; }
    const std::string& Error() const { return m_strError; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_pImpl;
    std::filesystem::path m_path;
    EState m_state = EState::eFailed;
    std::string m_strError;
};

// Sends one request to the endpoint at path and waits up to limit for its answer. Nothing when
// no listener of this user answers in time or the answer is bad.
std::optional<EndpointAnswer> CallEndpoint(const std::filesystem::path& path,
                                           const ProcessMessage& msg,
                                           std::chrono::milliseconds limit = kEndpointLimit);

// Asks every listening socket of this user in the folder, all at once, and counts those that
// answer msg with nReply within limit in all: a hung or dead listener is never counted, and
// none can make the count wait longer than the limit.
int CountListeners(const std::filesystem::path& folder, const ProcessMessage& msg, int64_t nReply,
                   std::chrono::milliseconds limit);

}  // namespace platform
