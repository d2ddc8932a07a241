// Command strings of the media devices come from scripts. Input: one command. No file may be
// opened (the resolver refuses every name), so only the parser and the refusals run.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/media/MediaCommand.h"
#include "platform/media/MediaDevices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view command(reinterpret_cast<const char*>(data), size);
    uint32_t nError = 0;
    std::string strAnswer = platform::MediaCommand(
        command, [](std::string_view) { return std::optional<std::filesystem::path>(); }, nError);
    // A failure answers nothing but its number, and that number has a text.
    if (nError && (!strAnswer.empty() || platform::MediaErrorText(nError).empty())) abort();
    // Without a file no device can be opened.
    if (!platform::MediaOpenDeviceNames().empty()) abort();
    return 0;
}
