#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/SoundOutput.h"

// The media devices: the host's stand-in for the platform's multimedia command interface.
// Devices are opened by type ("sequencer": standard MIDI files played by the synthesizer), get
// a number that is never handed out again, play with a completion notice, stop, close and
// answer their status. Failures answer the platform's error numbers, each with a text.
namespace platform {

class CTaskQueue;

#define MEDIA_ERROR(name, number, text) inline constexpr uint32_t name = number;
#include "platform/media/MediaErrors.inc"
#undef MEDIA_ERROR

// The layer's text for an error number; "" for 0 and for numbers it does not give.
std::string MediaErrorText(uint32_t nError);

inline constexpr uint32_t kMediaFormatMs = 0;
// Tracks, minutes, seconds and frames, one byte each from the low end.
inline constexpr uint32_t kMediaFormatTmsf = 10;
inline constexpr uint32_t kMediaModeStopped = 525;
inline constexpr uint32_t kMediaModePlaying = 526;
// The port number of the MIDI mapper, on which the sequencer plays.
inline constexpr uint32_t kMidiMapperPort = 65535;

enum class EMediaStatus { Mode, Length, Position, Tracks, Port };

// A device of one type, as its driver makes it. Positions are in the device's time format;
// none means the current position (from) or the end (to).
class CMediaDriver {
public:
    virtual ~CMediaDriver() = default;
    virtual uint32_t Play(std::optional<uint32_t> from, std::optional<uint32_t> to) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t SetTimeFormat(uint32_t nFormat) = 0;
    virtual uint32_t Status(EMediaStatus item, uint32_t& nValue) = 0;
};
// Opens a device on the element (a host path, empty for none). fnFinished is called, on any
// thread and without the driver's locks, when a play reaches its end by itself.
using MediaDriverFactory =
    std::function<uint32_t(const std::filesystem::path& element, std::function<void()> fnFinished,
                           std::unique_ptr<CMediaDriver>& pDriver)>;
// Installs the driver of a device type (an empty one removes it); answers the one it replaces.
// "sequencer" has its driver from the start; "cdaudio" is known but has none on this host.
MediaDriverFactory SetMediaDriver(const std::string& strType, MediaDriverFactory fnFactory);

// Where the sequencer's samples go; until set, the sound output (OpenAL). Read when the
// layer's renderer starts, so set it before the first device opens or after MediaExit.
using SampleSinkFactory = std::function<std::unique_ptr<CSampleSink>(uint32_t nSampleRate)>;
SampleSinkFactory SetMediaSampleSink(SampleSinkFactory fnFactory);

// Who hears that a play ran to its end: the device number is handed to m_fnNotice on the
// queue's thread. Stopped, closed or replaced plays are not told.
struct CMediaNotify {
    CTaskQueue* m_pQueue = nullptr;
    std::function<void(uint32_t nDevice)> m_fnNotice;
};

struct CMediaOpen {
    std::string m_strType;
    std::filesystem::path m_element;
    // The name it is found by; empty: m_strElementName, else the type.
    std::string m_strAlias;
    std::string m_strElementName;
    CMediaNotify m_notify;
    // Devices of one owner are found by name only by that owner (0: the program's own).
    uint32_t m_nOwner = 0;
};

// 0 and the device's number in nDevice, or the error (nDevice 0).
uint32_t MediaOpen(const CMediaOpen& open, uint32_t& nDevice);
uint32_t MediaPlay(uint32_t nDevice, std::optional<uint32_t> from, std::optional<uint32_t> to,
                   bool bNotify);
uint32_t MediaStop(uint32_t nDevice);
uint32_t MediaClose(uint32_t nDevice);
uint32_t MediaSetTimeFormat(uint32_t nDevice, uint32_t nFormat);
uint32_t MediaStatus(uint32_t nDevice, EMediaStatus item, uint32_t& nValue);

// The types that have a driver, and the names of the open devices.
std::vector<std::string> MediaDeviceTypes();
std::vector<std::string> MediaOpenDeviceNames();
// The device of that name (case ignored) opened by the owner, or 0.
uint32_t MediaFindDevice(std::string_view name, uint32_t nOwner);
std::vector<uint32_t> MediaDevicesOf(uint32_t nOwner);
bool MediaIsKnownType(std::string_view type);

// Closes every device and ends the renderer; the next play starts it again.
void MediaExit();

}  // namespace platform
