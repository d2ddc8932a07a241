#include "platform/media/Joystick.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

uint32_t JoystickCount(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    uint32_t nCount = 0;
    for (; !ec && it != end; it.increment(ec)) {
        std::string strName = it->path().filename().string();
        if (strName.size() < 3 || strName.compare(0, 2, "js") != 0) continue;
        if (strName.find_first_not_of("0123456789", 2) == std::string::npos) ++nCount;
    }
    return nCount;
}

namespace {

constexpr size_t kEventSize = 8;
constexpr uint8_t kEventButton = 0x01;
constexpr uint8_t kEventAxis = 0x02;
constexpr uint8_t kEventInit = 0x80;

// The kernel's input codes of the axes read here.
constexpr uint8_t kAbsX = 0x00, kAbsY = 0x01, kAbsZ = 0x02, kAbsRx = 0x03, kAbsRy = 0x04,
                  kAbsRz = 0x05, kAbsThrottle = 0x06, kAbsRudder = 0x07, kAbsHat0X = 0x10,
                  kAbsHat0Y = 0x11;

// A stick kept open between reads: the device's events only tell changes.
struct COpenStick {
    int m_fd = -1;
    CJoystickState m_state;
    std::vector<uint8_t> m_pending;
};

std::mutex g_mutex;
JoystickSource g_source;
std::map<uint32_t, COpenStick> g_open;

bool OpenStick(uint32_t nJoystick, COpenStick& stick) {
    std::string strPath = "/dev/input/js" + std::to_string(nJoystick);
    int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t nAxes = 0, nButtons = 0;
    std::array<uint8_t, ABS_CNT> axisMap{};
    if (ioctl(fd, JSIOCGAXES, &nAxes) < 0 || ioctl(fd, JSIOCGBUTTONS, &nButtons) < 0 ||
        ioctl(fd, JSIOCGAXMAP, axisMap.data()) < 0) {
        ::close(fd);
        return false;
    }
    stick = {};
    stick.m_fd = fd;
    stick.m_state.m_nAxes = std::min<uint32_t>(nAxes, CJoystickState::kMaxAxes);
    stick.m_state.m_nButtons = nButtons;
    for (uint32_t i = 0; i < stick.m_state.m_nAxes; ++i) stick.m_state.m_axisCodes[i] = axisMap[i];
    return true;
}

// Reads what the device has queued since the last read.
bool DrainStick(COpenStick& stick) {
    uint8_t buffer[kEventSize * 64];
    for (;;) {
        ssize_t n = ::read(stick.m_fd, buffer, sizeof buffer);
        if (n > 0) {
            stick.m_pending.insert(stick.m_pending.end(), buffer, buffer + n);
            size_t nUsed = ApplyJoystickEvents(stick.m_state, stick.m_pending);
            stick.m_pending.erase(stick.m_pending.begin(), stick.m_pending.begin() + nUsed);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

std::optional<CJoystickState> KernelJoystick(uint32_t nJoystick) {
    auto it = g_open.find(nJoystick);
    if (it == g_open.end()) {
        COpenStick stick;
        if (!OpenStick(nJoystick, stick)) return std::nullopt;
        it = g_open.emplace(nJoystick, std::move(stick)).first;
    }
    if (!DrainStick(it->second)) {
        // Unplugged: opened afresh when it comes back.
        ::close(it->second.m_fd);
        g_open.erase(it);
        return std::nullopt;
    }
    return it->second.m_state;
}

uint32_t MappedPosition(int16_t nValue) {
    int32_t n = nValue < -32767 ? -32767 : nValue;
    return uint32_t((int64_t(n) + 32767) * 65535 / 65534);
}

}  // namespace

size_t ApplyJoystickEvents(CJoystickState& state, std::span<const uint8_t> bytes) {
    size_t nUsed = 0;
    for (; bytes.size() - nUsed >= kEventSize; nUsed += kEventSize) {
        const uint8_t* p = bytes.data() + nUsed;
        int16_t nValue = int16_t(uint16_t(p[4] | (p[5] << 8)));
        uint8_t nType = uint8_t(p[6] & ~kEventInit);
        uint8_t nNumber = p[7];
        if (nType == kEventAxis && nNumber < state.m_nAxes) {
            state.m_axisValues[nNumber] = nValue;
        } else if (nType == kEventButton && nNumber < state.m_nButtons && nNumber < 32) {
            uint32_t nBit = 1u << nNumber;
            state.m_nButtonBits = nValue ? state.m_nButtonBits | nBit : state.m_nButtonBits & ~nBit;
        }
    }
    return nUsed;
}

JoystickSource SetJoystickSource(JoystickSource source) {
    std::lock_guard lock(g_mutex);
    std::swap(g_source, source);
    return source;
}

CJoystickReading JoystickReadingOf(const CJoystickState& state) {
    CJoystickReading reading;
    reading.m_nButtons = state.m_nButtons;
    reading.m_nButtonBits = state.m_nButtonBits;
    // Where a stick has two candidates for an axis, the first found wins.
    std::array<bool, 6> present{};
    bool bHatX = false, bHatY = false;
    int16_t nHatX = 0, nHatY = 0;
    auto take = [&](EJoystickAxis axis, int16_t nValue) {
        size_t i = size_t(axis);
        if (present[i]) return;
        present[i] = true;
        reading.m_positions[i] = MappedPosition(nValue);
    };
    for (uint32_t i = 0; i < state.m_nAxes && i < CJoystickState::kMaxAxes; ++i) {
        int16_t nValue = state.m_axisValues[i];
        switch (state.m_axisCodes[i]) {
            case kAbsX:
                take(EJoystickAxis::X, nValue);
                break;
            case kAbsY:
                take(EJoystickAxis::Y, nValue);
                break;
            case kAbsZ:
            case kAbsThrottle:
                take(EJoystickAxis::Z, nValue);
                break;
            case kAbsRz:
            case kAbsRudder:
                take(EJoystickAxis::R, nValue);
                break;
            case kAbsRx:
                take(EJoystickAxis::U, nValue);
                break;
            case kAbsRy:
                take(EJoystickAxis::V, nValue);
                break;
            case kAbsHat0X:
                bHatX = true;
                nHatX = nValue;
                break;
            case kAbsHat0Y:
                bHatY = true;
                nHatY = nValue;
                break;
            default:
                break;
        }
    }
    constexpr std::pair<EJoystickAxis, uint32_t> kCapsOfAxes[] = {{EJoystickAxis::Z, kJoyCapsHasZ},
                                                                  {EJoystickAxis::R, kJoyCapsHasR},
                                                                  {EJoystickAxis::U, kJoyCapsHasU},
                                                                  {EJoystickAxis::V, kJoyCapsHasV}};
    for (auto [axis, nCap] : kCapsOfAxes)
        if (present[size_t(axis)]) reading.m_nCaps |= nCap;
    if (bHatX || bHatY) {
        reading.m_nCaps |= kJoyCapsHasPov | kJoyCapsPov4Dir;
        // Up is negative Y; the eight directions of a hat, clockwise from ahead.
        int nX = nHatX < 0 ? -1 : nHatX > 0 ? 1 : 0;
        int nY = nHatY < 0 ? -1 : nHatY > 0 ? 1 : 0;
        constexpr uint32_t kPov[3][3] = {
            {31500, 27000, 22500}, {0, 65535, 18000}, {4500, 9000, 13500}};
        reading.m_nPov = kPov[nX + 1][nY + 1];
    }
    return reading;
}

std::optional<CJoystickReading> ReadJoystick(uint32_t nJoystick) {
    std::optional<CJoystickState> state;
    {
        std::lock_guard lock(g_mutex);
        state = g_source ? g_source(nJoystick) : KernelJoystick(nJoystick);
    }
    if (!state) return std::nullopt;
    return JoystickReadingOf(*state);
}

}  // namespace platform
