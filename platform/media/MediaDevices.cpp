/*
 * Keeps the table of open media devices and passes plays, stops and status queries to the driver
 * each device was opened with. MediaOpen picks a factory by folded type name, reserves the
 * device's number and name under g_lock, then lets the driver open outside it. Later calls look
 * the driver up by number under the lock and call it after letting go. When a play ends by itself,
 * the driver's callback posts a notice to the opener's queue, where DeliverNotice checks the play
 * count before telling anyone.
 */
#include "platform/media/MediaDevices.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/media/Sequencer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace {

struct CErrorText {
    uint32_t m_nError;
    const char* m_pszText;
};
constexpr CErrorText kErrorTexts[] = {
#define MEDIA_ERROR(name, number, text) {number, text},
#include "platform/media/MediaErrors.inc"
#undef MEDIA_ERROR
};

// An entry with a null m_pDriver is still opening: its name already counts as taken in MediaOpen,
// but the lookups by name and owner, MediaClose and MediaExit pass over it.
struct CDevice {
    std::string m_strName;
    uint32_t m_nOwner = 0;
    CMediaNotify m_notify;
    std::shared_ptr<CMediaDriver> m_pDriver;
    // Counts plays and stops, so that a notice of a play that was replaced is dropped.
    uint64_t m_nPlay = 0;
    bool m_bNotify = false;  // of the last play
};

// Lock order: this lock, then a driver's own.
std::mutex g_lock;
std::map<uint32_t, CDevice> g_devices;
uint32_t g_nNextDevice = 1;
std::map<std::string, MediaDriverFactory> g_drivers;
bool g_bDriversSet = false;

// Needs g_lock held, as the flag and the map have no other guard. The flag is set once, so a
// sequencer driver removed through SetMediaDriver is not put back by a later call.
void EnsureDrivers() {
    if (g_bDriversSet) return;
    g_bDriversSet = true;
    g_drivers["sequencer"] = SequencerDriver();
}

std::string Folded(std::string_view text) {
    std::string strFolded(text);
    for (char& ch : strFolded) ch = char(AnsiLower(uint8_t(ch)));
    return strFolded;
}

// Runs on the notice queue's thread: only a play that is still the device's last one, and
// has ended, is told.
void DeliverNotice(uint32_t nDevice, uint64_t nPlay) {
    std::function<void(uint32_t)> fnNotice;
    {
        std::lock_guard guard(g_lock);
        auto it = g_devices.find(nDevice);
        if (it == g_devices.end() || it->second.m_nPlay != nPlay) return;
        uint32_t nMode = 0;
        if (it->second.m_pDriver->Status(EMediaStatus::Mode, nMode) != 0 ||
            nMode == kMediaModePlaying)
            return;
        // Copied out so that it runs without g_lock: a notice that plays or closes a device would
        // otherwise lock the mutex a second time in the same thread.
        fnNotice = it->second.m_notify.m_fnNotice;
    }
    if (fnNotice) fnNotice(nDevice);
}

}  // namespace

std::string MediaErrorText(uint32_t nError) {
    for (const CErrorText& entry : kErrorTexts)
        if (entry.m_nError == nError) return entry.m_pszText;
    return {};
}

MediaDriverFactory SetMediaDriver(const std::string& strType, MediaDriverFactory fnFactory) {
    std::lock_guard guard(g_lock);
    EnsureDrivers();
    std::string strKey = Folded(strType);
    MediaDriverFactory fnPrevious = std::move(g_drivers[strKey]);
    if (fnFactory)
        g_drivers[strKey] = std::move(fnFactory);
    else
        g_drivers.erase(strKey);
    return fnPrevious;
}

bool MediaIsKnownType(std::string_view type) {
    std::string strType = Folded(type);
    return strType == "sequencer" || strType == "cdaudio";
}

uint32_t MediaOpen(const CMediaOpen& open, uint32_t& nDevice) {
    nDevice = 0;
    // With alias "song" and element name "a.mid" the device is "song", without the alias "a.mid",
    // and with neither it goes by its type.
    std::string strName = !open.m_strAlias.empty()         ? open.m_strAlias
                          : !open.m_strElementName.empty() ? open.m_strElementName
                                                           : open.m_strType;
    MediaDriverFactory fnFactory;
    uint32_t nNumber = 0;
    {
        std::lock_guard guard(g_lock);
        EnsureDrivers();
        std::string strType = Folded(open.m_strType);
        auto it = g_drivers.find(strType);
        if (it == g_drivers.end())
            return MediaIsKnownType(strType) ? MCIERR_DEVICE_NOT_INSTALLED
                                             : MCIERR_INVALID_DEVICE_NAME;
        // Names clash only within one owner and regardless of case; without an alias the error
        // says that the device is open, with one that the alias is taken.
        for (const auto& [nOther, device] : g_devices)
            if (device.m_nOwner == open.m_nOwner && Folded(device.m_strName) == Folded(strName))
                return open.m_strAlias.empty() ? MCIERR_DEVICE_OPEN : MCIERR_DUPLICATE_ALIAS;
        fnFactory = it->second;
        nNumber = g_nNextDevice++;
        // 0 stands for no device, so the counter passes over it when it wraps.
        if (g_nNextDevice == 0) g_nNextDevice = 1;
        // Holds the name while the driver opens outside the lock.
        g_devices[nNumber] = CDevice{strName, open.m_nOwner, open.m_notify, nullptr, 0, false};
    }
    // The notice goes through the queue and finds the device again by number there.
    CTaskQueue* pQueue = open.m_notify.m_pQueue;
    // Captures the number and not the entry, which may be gone when the driver calls. If play 3
    // ends and a stop raises the count to 4 before the queue runs, DeliverNotice is handed 3,
    // finds 4 and drops the notice.
    auto fnFinished = [pQueue, nNumber] {
        uint64_t nPlay = 0;
        {
            std::lock_guard guard(g_lock);
            auto it = g_devices.find(nNumber);
            if (it == g_devices.end() || !it->second.m_bNotify) return;
            nPlay = it->second.m_nPlay;
        }
        if (pQueue) pQueue->Post([nNumber, nPlay] { DeliverNotice(nNumber, nPlay); });
    };
    std::unique_ptr<CMediaDriver> pDriver;
    // The factory may read files and load a synthesizer; without g_lock other devices stay usable
    // meanwhile.
    uint32_t nError = fnFactory(open.m_element, fnFinished, pDriver);
    std::lock_guard guard(g_lock);
    if (nError || !pDriver) {
        g_devices.erase(nNumber);
        return nError ? nError : MCIERR_CANNOT_LOAD_DRIVER;
    }
    // The entry is still there, since MediaClose and MediaExit leave entries without a driver
    // alone.
    g_devices[nNumber].m_pDriver = std::move(pDriver);
    nDevice = nNumber;
    return 0;
}

namespace {

// The driver of an open device, kept alive for the call; null for a number that is not open.
// A play or stop (bNewPlay) makes any notice still on its way stale.
std::shared_ptr<CMediaDriver> DriverOf(uint32_t nDevice, bool bNewPlay, bool bNotify = false) {
    std::lock_guard guard(g_lock);
    auto it = g_devices.find(nDevice);
    if (it == g_devices.end()) return nullptr;
    if (bNewPlay) {
        // Raised before the driver is called, and the flag set with it, so that even a play that
        // ends at once finds its own count and flag in fnFinished.
        ++it->second.m_nPlay;
        it->second.m_bNotify = bNotify;
    }
    return it->second.m_pDriver;
}

}  // namespace

uint32_t MediaPlay(uint32_t nDevice, std::optional<uint32_t> from, std::optional<uint32_t> to,
                   bool bNotify) {
    std::shared_ptr<CMediaDriver> pDriver = DriverOf(nDevice, true, bNotify);
    return pDriver ? pDriver->Play(from, to) : MCIERR_INVALID_DEVICE_ID;
}

uint32_t MediaStop(uint32_t nDevice) {
    std::shared_ptr<CMediaDriver> pDriver = DriverOf(nDevice, true);
    return pDriver ? pDriver->Stop() : MCIERR_INVALID_DEVICE_ID;
}

uint32_t MediaClose(uint32_t nDevice) {
    std::shared_ptr<CMediaDriver> pDriver;
    {
        std::lock_guard guard(g_lock);
        auto it = g_devices.find(nDevice);
        if (it == g_devices.end() || !it->second.m_pDriver) return MCIERR_INVALID_DEVICE_ID;
        // Taking the entry out under the lock makes a second close of the number fail and a
        // pending notice find nothing.
        pDriver = std::move(it->second.m_pDriver);
        g_devices.erase(it);
    }
    uint32_t nError = pDriver->Stop();
    // The driver closes when the last call that holds it returns.
    return nError;
}

uint32_t MediaSetTimeFormat(uint32_t nDevice, uint32_t nFormat) {
    std::shared_ptr<CMediaDriver> pDriver = DriverOf(nDevice, false);
    return pDriver ? pDriver->SetTimeFormat(nFormat) : MCIERR_INVALID_DEVICE_ID;
}

uint32_t MediaStatus(uint32_t nDevice, EMediaStatus item, uint32_t& nValue) {
    // Zeroed first, so that a number that is not open leaves 0.
    nValue = 0;
    std::shared_ptr<CMediaDriver> pDriver = DriverOf(nDevice, false);
    return pDriver ? pDriver->Status(item, nValue) : MCIERR_INVALID_DEVICE_ID;
}

std::vector<std::string> MediaDeviceTypes() {
    std::lock_guard guard(g_lock);
    EnsureDrivers();
    std::vector<std::string> types;
    for (const auto& [strType, fnFactory] : g_drivers) types.push_back(strType);
    return types;
}

std::vector<std::string> MediaOpenDeviceNames() {
    std::lock_guard guard(g_lock);
    std::vector<std::string> names;
    for (const auto& [nDevice, device] : g_devices)
        if (device.m_pDriver) names.push_back(device.m_strName);
    return names;
}

uint32_t MediaFindDevice(std::string_view name, uint32_t nOwner) {
    std::lock_guard guard(g_lock);
    std::string strName = Folded(name);
    for (const auto& [nDevice, device] : g_devices)
        if (device.m_pDriver && device.m_nOwner == nOwner && Folded(device.m_strName) == strName)
            return nDevice;
    return 0;
}

std::vector<uint32_t> MediaDevicesOf(uint32_t nOwner) {
    std::lock_guard guard(g_lock);
    std::vector<uint32_t> devices;
    for (const auto& [nDevice, device] : g_devices)
        if (device.m_pDriver && device.m_nOwner == nOwner) devices.push_back(nDevice);
    return devices;
}

void MediaExit() {
    // The drivers are moved here so that they stop, and are let go, without g_lock: the renderer
    // takes that lock through fnFinished, and SequencerExit waits for the renderer's thread to
    // end.
    std::map<uint32_t, CDevice> devices;
    {
        std::lock_guard guard(g_lock);
        for (auto it = g_devices.begin(); it != g_devices.end();) {
            // A device still opening keeps its entry; its opener finishes it.
            if (!it->second.m_pDriver) {
                ++it;
                continue;
            }
            devices.insert(g_devices.extract(it++));
        }
    }
    for (auto& [nDevice, device] : devices) device.m_pDriver->Stop();
    devices.clear();
    SequencerExit();
}

}  // namespace platform
