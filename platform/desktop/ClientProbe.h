#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/desktop/ProcessNotice.h"

// What every program of ours needs to find and probe a running client: the client's endpoint
// and the two fixed values of the probe messages. Both values are compared whole.
namespace platform {

// wParam of the probes 0x4A3 and 0x4A5 that identifies a program of ours.
inline constexpr uint32_t kProbeIdentifyingValue = 0x7E55A3D1;
// The answer of 0x4A5 to the identifying value.
inline constexpr uint32_t kProbeReplyValue = 0x5A3D17E5;
// The text of a 0x4A5 that asks the client that answered both probes to bring its main window to
// the front: a second start cannot raise another program's window itself.
inline constexpr const char* kProbeRaiseText = "raise";

// The folder of the client's endpoint (its peers notify every socket in it) and the socket.
inline std::filesystem::path ClientEndpointFolder() { return RuntimeNoticeFolder("client"); }
inline constexpr const char* kClientEndpointName = "endpoint";
inline std::filesystem::path ClientEndpointPath() {
    std::filesystem::path folder = ClientEndpointFolder();
    return folder.empty() ? folder : folder / kClientEndpointName;
}

}  // namespace platform
