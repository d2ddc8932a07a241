#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/frame/FrameMessages.h"
#include "platform/desktop/MessageEndpoint.h"

// The main frame's side of the endpoint for other programs of the user, and the two probe rows.

// 0x4A3 answers the identity (the endpoint's path, what a second instance keeps in place of a
// window handle) to the identifying value with lParam 0; 0x4A5 answers the reply value to the
// identifying value. Anything else answers 0.
void RegisterProbeHandlers(CFrameMessages& messages, std::string strIdentity);

// One request from outside: only rows that carry values are served, as the row's sent message
// with the limit; the others, and a message that did not answer in time, answer 0. A path or a
// text travels in the request's text, the request's parameter is wParam, lParam is 0.
platform::EndpointAnswer ServeEndpointRequest(CFrameMessages& messages,
                                              const platform::ProcessMessage& msg,
                                              std::chrono::milliseconds limit);

// The listener of the client, with the probe rows registered.
class CFrameEndpoint {
public:
    CFrameEndpoint(CFrameMessages& messages, const std::filesystem::path& folder,
                   const std::string& strName,
                   std::chrono::milliseconds limit = platform::kEndpointLimit);
    ~CFrameEndpoint();
    CFrameEndpoint(const CFrameEndpoint&) = delete;
    CFrameEndpoint& operator=(const CFrameEndpoint&) = delete;

    platform::CMessageEndpoint::EState State() const { return m_endpoint.State(); }
    const std::filesystem::path& Path() const { return m_endpoint.Path(); }

private:
    CFrameMessages& m_messages;
    platform::CMessageEndpoint m_endpoint;
};
