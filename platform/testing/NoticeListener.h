#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/desktop/ProcessNotice.h"

// A listener of process notices for tests: a socket bound in a folder, read without waiting.
namespace platformtest {

class CNoticeListener {
public:
    // Binds and listens at folder/name.
    CNoticeListener(const std::filesystem::path& folder, const char* pszName);
    ~CNoticeListener();
    CNoticeListener(const CNoticeListener&) = delete;
    CNoticeListener& operator=(const CNoticeListener&) = delete;

    bool Listening() const { return m_fd >= 0; }
    // Accepts one pending connection and decodes its frame; none when nobody has connected or
    // the frame is not whole.
    std::optional<platform::ProcessMessage> Receive();
    // Stops listening and leaves the socket file behind, as a crashed listener does.
    void Die();

private:
    int m_fd = -1;
};

}  // namespace platformtest
