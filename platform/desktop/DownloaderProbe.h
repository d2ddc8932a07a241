#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/desktop/ClientProbe.h"
#include "platform/desktop/ProcessNotice.h"

// What the client and the separate package downloader share: the folder in which every running
// downloader listens, the probe that counts them, and the notice of arrived packages. The
// client's own endpoint lives in another folder, so the probe never counts the client.
namespace platform {

inline std::filesystem::path DownloaderEndpointFolder() {
    return RuntimeNoticeFolder("downloader");
}
// The probe: message 1189 with the identifying value of the client's probes; a running
// downloader answers kDownloaderReplyValue (the client's own reply value differs).
inline constexpr uint32_t kDownloaderProbeMessage = 1189;
inline constexpr int64_t kDownloaderReplyValue = 0x3DD17E5A;
// How long the client waits for all downloaders to answer, in all.
inline constexpr std::chrono::milliseconds kDownloaderProbeLimit{3000};
// The notice to the client's endpoint that packages have arrived (their markers wait in the base
// folder).
inline constexpr uint32_t kFilesArrivedMessage = 1170;
// The downloader program beside the client's executable.
inline constexpr char kDownloaderProgramName[] = "veldl";

}  // namespace platform
