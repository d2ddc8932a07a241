/*
 * Lists cameras by name, opens one and delivers its pictures as bottom-up 24-bit rows from a
 * thread of its own. OpenCamera looks up a name as CameraDevices builds it and returns either a
 * V4L2 device or a generated test camera behind the same CCamera calls. SetFormat comes before
 * Start, and both answer EBUSY until Stop has joined the thread; calls that can fail give 0 or an
 * errno value. Devices are listed with plain system calls, so libv4l2 is bound only when a real
 * device is opened. TestPatternCounter reads back the number DrawPattern draws, and both take
 * their row positions from StripeTop and CellsTop.
 */
#include "platform/media/Camera.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// libv4l2 (with its format conversion) is opened on the first camera.
struct CV4l2Api {
    decltype(&::v4l2_open) m_pOpen = nullptr;
    decltype(&::v4l2_close) m_pClose = nullptr;
    decltype(&::v4l2_ioctl) m_pIoctl = nullptr;
    decltype(&::v4l2_mmap) m_pMmap = nullptr;
    decltype(&::v4l2_munmap) m_pMunmap = nullptr;
};

bool BindV4l2(CLazyLibrary& library, CV4l2Api& api) {
    return library.Bind(api.m_pOpen, "v4l2_open") && library.Bind(api.m_pClose, "v4l2_close") &&
           library.Bind(api.m_pIoctl, "v4l2_ioctl") && library.Bind(api.m_pMmap, "v4l2_mmap") &&
           library.Bind(api.m_pMunmap, "v4l2_munmap");
}

CLazyApi<CV4l2Api> g_v4l2(TESS_V4L2_SONAME, BindV4l2);

// OpenCamera checks g_v4l2.Get() before it makes a CV4l2Camera, so that class may call through
// this without a check.
const CV4l2Api& V4l2() { return g_v4l2.Bound(); }

// The number asked for; the driver may grant another, so Start goes by the count it gets back.
constexpr uint32_t kBuffers = 4;
// Bounds how long the capture thread waits before it looks at m_bStop, and so how long Stop can
// wait on a silent device.
constexpr int kPollMs = 200;

// The caller's wrapper, when there is one, must call the body on this thread and return after it:
// the body is the whole capture loop.
void RunThread(const CameraThreadFn& thread, const std::function<void()>& body) {
    if (thread)
        thread(body);
    else
        body();
}

// ---- the generated camera ----

struct CTestCameraSpec {
    std::vector<CCameraSize> sizes;
    int32_t nRate = 30;
};

// Reads a value like "320x240,640x480@15": sizes parted by commas, then an optional frame rate.
// Items that do not parse are dropped. The list is never empty on return, which CTestCamera relies
// on when it takes the first size.
CTestCameraSpec ParseTestSpec(const char* pszValue) {
    CTestCameraSpec spec;
    std::string str = pszValue ? pszValue : "";
    if (size_t nAt = str.find('@'); nAt != std::string::npos) {
        // Text that is no number reads as 0, so it falls outside the range and leaves the rate at
        // 30.
        const int32_t n = std::atoi(str.c_str() + nAt + 1);
        if (n >= 1 && n <= 240) spec.nRate = n;
        str.resize(nAt);
    }
    size_t nPos = 0;
    // The last item has no comma: nEnd is then the length, and nEnd + 1 ends the loop. An empty
    // string makes one empty item, which does not parse.
    while (nPos <= str.size()) {
        size_t nEnd = str.find(',', nPos);
        if (nEnd == std::string::npos) nEnd = str.size();
        int nW = 0, nH = 0;
        char cExtra = 0;
        const std::string strItem = str.substr(nPos, nEnd - nPos);
        // The extra %c catches trailing characters: "640x480p" converts three fields and is
        // refused. A width of at least 16 gives each counter cell a column of its own.
        if (std::sscanf(strItem.c_str(), "%dx%d%c", &nW, &nH, &cExtra) == 2 && nW >= 16 &&
            nH >= 16 && nW <= 4096 && nH <= 4096)
            spec.sizes.push_back({nW, nH});
        nPos = nEnd + 1;
    }
    if (spec.sizes.empty()) spec.sizes = {{320, 240}, {640, 480}};
    return spec;
}

// The variable counts as set even when its value is empty; the default sizes then apply.
bool TestCameraListed() { return std::getenv("TESSARAND_TEST_CAMERA") != nullptr; }

// Rows from the top of the picture: the bars, the counter cells, the bottom stripe.
int32_t StripeTop(int32_t nHeight) { return nHeight - std::max(nHeight / 8, 1); }
// The cells take a sixteenth of the height just above the stripe, at least one row. At height 240
// the stripe starts at row 210 and the cells at 195.
int32_t CellsTop(int32_t nHeight) { return StripeTop(nHeight) - std::max(nHeight / 16, 1); }

void DrawPattern(std::vector<uint8_t>& frame, CCameraSize size, uint32_t nCounter) {
    // Colours are in blue, green, red order, so the second bar is yellow. The first and last,
    // white and black, also serve as the counter's 1 and 0.
    static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0},
                                            {0, 255, 0},     {255, 0, 255}, {0, 0, 255},
                                            {255, 0, 0},     {0, 0, 0}};
    const size_t nRow = CameraRowBytes(size.nWidth);
    // Zeroes the buffer, so padding at the end of a row holds no old bytes.
    frame.assign(nRow * size_t(size.nHeight), 0);
    const int32_t nStripe = StripeTop(size.nHeight), nCells = CellsTop(size.nHeight);
    // The bars move four pixels a frame and wrap at the width: at width 320, frame 80 looks like
    // frame 0.
    const int32_t nShift = int32_t((nCounter * 4) % uint32_t(size.nWidth));
    for (int32_t y = 0; y < size.nHeight; ++y) {
        // Bottom-up: the picture's last row is the first in memory.
        uint8_t* pRow = frame.data() + size_t(size.nHeight - 1 - y) * nRow;
        for (int32_t x = 0; x < size.nWidth; ++x) {
            const uint8_t* pColour;
            if (y >= nStripe) {
                pColour = kTestPatternBottom;
            } else if (y >= nCells) {
                // Sixteen cells across with bit 0 at the left: counter 5 lights cells 0 and 2.
                // Only the low 16 bits are drawn, so the number starts again after 65535.
                const int32_t nBit = x * 16 / size.nWidth;
                pColour = (nCounter >> nBit) & 1 ? kBars[0] : kBars[7];
            } else {
                pColour = kBars[((x + nShift) % size.nWidth) * 8 / size.nWidth];
            }
            std::memcpy(pRow + size_t(x) * 3, pColour, 3);
        }
    }
}

// Stands in for a device without any hardware. Control values are stored and given back but do not
// alter the picture. The thread reads m_size without a lock, which holds because SetFormat refuses
// while the thread exists.
class CTestCamera : public CCamera {
public:
    explicit CTestCamera(CTestCameraSpec spec) : m_spec(std::move(spec)), m_size(m_spec.sizes[0]) {}
    ~CTestCamera() override { Stop(); }

    int Sizes(std::vector<CCameraSize>& sizes) override {
        sizes = m_spec.sizes;
        return 0;
    }
    int SetFormat(CCameraSize& size) override {
        if (m_thread.joinable()) return EBUSY;
        // A size of 0 by 0 keeps the current one and reports it.
        if (size.nWidth != 0 || size.nHeight != 0) {
            // As a driver does: the nearest size it offers.
            auto Distance = [&](const CCameraSize& s) {
                return std::abs(s.nWidth - size.nWidth) + std::abs(s.nHeight - size.nHeight);
            };
            // The distance is the sum of both differences: 600x400 is 440 from 320x240 and 120
            // from 640x480, so the latter wins. On a tie the earlier size is taken.
            m_size = *std::min_element(m_spec.sizes.begin(), m_spec.sizes.end(),
                                       [&](auto& a, auto& b) { return Distance(a) < Distance(b); });
        }
        size = m_size;
        return 0;
    }
    int Start(CameraFrameFn fn, CameraThreadFn thread) override {
        if (m_thread.joinable()) return EBUSY;
        // Cleared before the thread starts, or a start after Stop would end at once.
        m_bStop = false;
        // The functions move into the thread, since the parameters are gone once Start returns.
        m_thread = std::thread([this, fn = std::move(fn), thread = std::move(thread)] {
            RunThread(thread, [&] { Run(fn); });
        });
        return 0;
    }
    // Can be called at any time, also when never started. The frame function must not call it, as
    // a thread cannot join itself. The wait can last a frame period, because the sleep in Run is
    // not interrupted.
    void Stop() override {
        m_bStop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    int Controls(std::vector<CCameraControl>& controls) override {
        controls = {{V4L2_CID_BRIGHTNESS, "Brightness", ECameraControl::Integer, 0, 255, 1, 128, {}},
                    {V4L2_CID_HFLIP, "Horizontal Flip", ECameraControl::Boolean, 0, 1, 1, 0, {}},
                    {V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", ECameraControl::Menu,
                     0, 2, 1, 1, {"Disabled", "50 Hz", "60 Hz"}}};
        return 0;
    }
    int GetControl(uint32_t nId, int32_t& nValue) override {
        std::lock_guard lock(m_mutex);
        const CCameraControl* p = Find(nId);
        if (!p) return EINVAL;
        // A control that was never set answers its default.
        auto it = m_values.find(nId);
        nValue = it == m_values.end() ? p->nDefault : it->second;
        return 0;
    }
    int SetControl(uint32_t nId, int32_t nValue) override {
        std::lock_guard lock(m_mutex);
        const CCameraControl* p = Find(nId);
        if (!p) return EINVAL;
        if (nValue < p->nMin || nValue > p->nMax) return ERANGE;
        m_values[nId] = nValue;
        return 0;
    }

private:
    // Caller holds m_mutex, as the first call fills m_controls. The list does not change after
    // that, so the returned pointer stays valid.
    const CCameraControl* Find(uint32_t nId) {
        if (m_controls.empty()) Controls(m_controls);
        for (const CCameraControl& c : m_controls)
            if (c.nId == nId) return &c;
        return nullptr;
    }

    void Run(const CameraFrameFn& fn) {
        const auto period = std::chrono::microseconds(1000000 / m_spec.nRate);
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> frame;
        for (uint32_t nCounter = 0; !m_bStop; ++nCounter) {
            // Counted from the start and not from the last frame, so drawing time does not add up
            // into drift. After a delay, frames follow without sleep until the schedule is met
            // again.
            const auto due = start + period * nCounter;
            std::this_thread::sleep_until(due);
            // Stop may have come during the sleep; no frame is handed over then.
            if (m_bStop) break;
            DrawPattern(frame, m_size, nCounter);
            // The time is the scheduled one, so it is free of jitter: at 30 frames a second, frame
            // 3 has 99999 microseconds.
            fn(std::chrono::duration_cast<std::chrono::microseconds>(due - start).count(),
               frame.data(), frame.size());
        }
    }

    CTestCameraSpec m_spec;
    CCameraSize m_size;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    // Guards the control list and values, which callers may reach from several threads.
    std::mutex m_mutex;
    std::vector<CCameraControl> m_controls;
    std::map<uint32_t, int32_t> m_values;
};

// ---- V4L2 devices ----

int Ioctl(int fd, unsigned long nRequest, void* pArg) {
    // A call broken off by a signal is repeated. A failure with errno 0 becomes EIO, because 0
    // means success to the callers.
    int n;
    do {
        n = V4l2().m_pIoctl(fd, nRequest, pArg);
    } while (n == -1 && errno == EINTR);
    return n == -1 ? (errno ? errno : EIO) : 0;
}

struct CDeviceEntry {
    std::string strPath;
    std::string strCard;
    std::string strBus;
};

// The capture devices in the order of their numbers.
std::vector<CDeviceEntry> CaptureDevices() {
    std::vector<std::pair<int, std::string>> paths;
    std::error_code ec;
    // With the error code given, a /dev that cannot be opened makes an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string strName = entry.path().filename().string();
        // Only names of "video" plus digits pass; the bare word has no number to sort by.
        if (strName.rfind("video", 0) != 0 || strName.size() == 5) continue;
        if (!std::all_of(strName.begin() + 5, strName.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        paths.emplace_back(std::atoi(strName.c_str() + 5), entry.path().string());
    }
    // Sorting by the number puts video2 before video10, which sorting by name would reverse.
    std::sort(paths.begin(), paths.end());
    std::vector<CDeviceEntry> devices;
    for (const auto& [n, strPath] : paths) {
        const int fd = ::open(strPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool bOk = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!bOk) continue;
        // The general capabilities cover the whole physical device; device_caps, where given,
        // cover this node alone. Without the choice, a camera's metadata node would pass for a
        // capture device.
        const uint32_t nCaps = cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities;
        if (!(nCaps & V4L2_CAP_VIDEO_CAPTURE) || !(nCaps & V4L2_CAP_STREAMING)) continue;
        // The driver's names are fixed arrays, so their length is bounded in case no null byte
        // ends them.
        devices.push_back({strPath, std::string(reinterpret_cast<const char*>(cap.card),
                                                strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card)),
                           std::string(reinterpret_cast<const char*>(cap.bus_info),
                                       strnlen(reinterpret_cast<const char*>(cap.bus_info), sizeof cap.bus_info))});
    }
    return devices;
}

// Two devices with the same card name get their bus added, so that each can be picked. The result
// depends on the whole list, so listing and opening must both build names here.
std::string DeviceName(const std::vector<CDeviceEntry>& devices, const CDeviceEntry& device) {
    const auto nSame = std::count_if(devices.begin(), devices.end(),
                                     [&](const CDeviceEntry& d) { return d.strCard == device.strCard; });
    return nSame > 1 ? device.strCard + " (" + device.strBus + ")" : device.strCard;
}

// Owns the descriptor, the mapped buffers and the capture thread. The thread uses m_size,
// m_nStride and m_maps without a lock: they are set before it starts and change again only after
// it is joined.
class CV4l2Camera : public CCamera {
public:
    explicit CV4l2Camera(int fd) : m_fd(fd) {}
    ~CV4l2Camera() override {
        // Must come before the close, since stopping the stream and freeing the buffers still need
        // the descriptor.
        Stop();
        V4l2().m_pClose(m_fd);
    }

    int Sizes(std::vector<CCameraSize>& sizes) override {
        sizes.clear();
        v4l2_frmsizeenum e{};
        // Sizes are asked for in the format SetFormat sets, which libv4l2 can convert to from the
        // device's own.
        e.pixel_format = V4L2_PIX_FMT_BGR24;
        for (e.index = 0;; ++e.index) {
            if (const int nError = Ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &e)) {
                // EINVAL past the first index is the normal end of the list; at index 0 it means
                // there are no sizes, which is an error.
                if (nError == EINVAL && e.index > 0) return 0;
                return nError;
            }
            if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.push_back({int32_t(e.discrete.width), int32_t(e.discrete.height)});
            } else {
                // A range: its ends, and the common sizes inside it.
                const auto& s = e.stepwise;
                const CCameraSize common[] = {{160, 120}, {320, 240}, {352, 288}, {640, 480}};
                sizes.push_back({int32_t(s.min_width), int32_t(s.min_height)});
                for (const CCameraSize& c : common)
                    if (uint32_t(c.nWidth) >= s.min_width && uint32_t(c.nWidth) <= s.max_width &&
                        uint32_t(c.nHeight) >= s.min_height && uint32_t(c.nHeight) <= s.max_height)
                        sizes.push_back(c);
                sizes.push_back({int32_t(s.max_width), int32_t(s.max_height)});
                // A range is described whole by its first entry, so there is no next index to ask
                // for.
                return 0;
            }
        }
    }
    int SetFormat(CCameraSize& size) override {
        if (m_thread.joinable()) return EBUSY;
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Starts from the device's current format, so a size of 0 keeps what is set.
        if (const int nError = Ioctl(m_fd, VIDIOC_G_FMT, &fmt)) return nError;
        if (size.nWidth > 0 && size.nHeight > 0) {
            fmt.fmt.pix.width = uint32_t(size.nWidth);
            fmt.fmt.pix.height = uint32_t(size.nHeight);
        }
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // Zero leaves the row length to the driver, which may pad rows.
        fmt.fmt.pix.bytesperline = 0;
        if (const int nError = Ioctl(m_fd, VIDIOC_S_FMT, &fmt)) return nError;
        // The driver may put another format in place of the one asked for. Run copies three bytes
        // a pixel, so anything else is refused.
        if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) return EINVAL;
        m_size = {int32_t(fmt.fmt.pix.width), int32_t(fmt.fmt.pix.height)};
        // The driver may also change the size, so the caller gets the one really set. The stride
        // is never less than a row of pixels; Run divides by it.
        m_nStride = std::max<size_t>(fmt.fmt.pix.bytesperline, size_t(m_size.nWidth) * 3);
        size = m_size;
        return 0;
    }
    int Start(CameraFrameFn fn, CameraThreadFn thread) override {
        if (m_thread.joinable()) return EBUSY;
        // Run needs a size and a stride, so a start without SetFormat first sets a format.
        if (m_size.nWidth <= 0) {
            CCameraSize size;
            if (const int nError = SetFormat(size)) return nError;
        }
        v4l2_requestbuffers req{};
        req.count = kBuffers;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (const int nError = Ioctl(m_fd, VIDIOC_REQBUFS, &req)) return nError;
        if (req.count == 0) return ENOMEM;
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            int nError = Ioctl(m_fd, VIDIOC_QUERYBUF, &buf);
            // The query gives the length and offset the mapping needs, so it must come first.
            void* p = nError ? MAP_FAILED
                             : V4l2().m_pMmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                         m_fd, buf.m.offset);
            if (!nError && p == MAP_FAILED) nError = errno ? errno : ENOMEM;
            if (!nError) {
                // Recorded before queueing, so ReleaseBuffers also unmaps this one when queueing
                // fails.
                m_maps.push_back({p, buf.length});
                nError = Ioctl(m_fd, VIDIOC_QBUF, &buf);
            }
            if (nError) {
                ReleaseBuffers();
                return nError;
            }
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Started here and not on the thread, so a failure reaches the caller and leaves no thread
        // behind.
        if (const int nError = Ioctl(m_fd, VIDIOC_STREAMON, &type)) {
            ReleaseBuffers();
            return nError;
        }
        m_bStop = false;
        m_thread = std::thread([this, fn = std::move(fn), thread = std::move(thread)] {
            RunThread(thread, [&] { Run(fn); });
        });
        return 0;
    }
    void Stop() override {
        // A thread that ended by itself when the device went away is still joinable, so the
        // cleanup below runs for it too.
        if (!m_thread.joinable()) return;
        m_bStop = true;
        // The join comes before the stream is stopped and the buffers unmapped, as Run may still
        // be copying from them.
        m_thread.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        ReleaseBuffers();
    }
    int Controls(std::vector<CCameraControl>& controls) override {
        controls.clear();
        v4l2_queryctrl q{};
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        while (Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0) {
            // Other kinds, such as buttons, cannot be shown as a CCameraControl and are passed
            // over; the walk goes on behind them.
            const bool bKind = q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
                               q.type == V4L2_CTRL_TYPE_MENU;
            if (bKind && !(q.flags & V4L2_CTRL_FLAG_DISABLED)) {
                CCameraControl c;
                c.nId = q.id;
                c.strName.assign(reinterpret_cast<const char*>(q.name),
                                 strnlen(reinterpret_cast<const char*>(q.name), sizeof q.name));
                c.eType = q.type == V4L2_CTRL_TYPE_MENU      ? ECameraControl::Menu
                          : q.type == V4L2_CTRL_TYPE_BOOLEAN ? ECameraControl::Boolean
                                                             : ECameraControl::Integer;
                c.nMin = q.minimum;
                c.nMax = q.maximum;
                c.nStep = q.step;
                c.nDefault = q.default_value;
                if (c.eType == ECameraControl::Menu) {
                    // Entry k of the menu belongs to the value minimum + k. An index the driver
                    // does not name gets an empty string, so the later entries keep their places.
                    for (int32_t i = q.minimum; i <= q.maximum; ++i) {
                        v4l2_querymenu m{};
                        m.id = q.id;
                        m.index = uint32_t(i);
                        c.menu.push_back(Ioctl(m_fd, VIDIOC_QUERYMENU, &m) == 0
                                             ? std::string(reinterpret_cast<const char*>(m.name),
                                                           strnlen(reinterpret_cast<const char*>(m.name), sizeof m.name))
                                             : std::string());
                    }
                }
                controls.push_back(std::move(c));
            }
            // The driver has replaced the id with that of the control found, so the flag is set
            // again to ask for the next one. The loop ends when no control follows.
            q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return 0;
    }
    int GetControl(uint32_t nId, int32_t& nValue) override {
        v4l2_control c{nId, 0};
        const int nError = Ioctl(m_fd, VIDIOC_G_CTRL, &c);
        // On failure the caller's value is left as it was.
        if (!nError) nValue = c.value;
        return nError;
    }
    int SetControl(uint32_t nId, int32_t nValue) override {
        v4l2_control c{nId, nValue};
        return Ioctl(m_fd, VIDIOC_S_CTRL, &c);
    }

private:
    struct CMap {
        void* p;
        size_t n;
    };

    void ReleaseBuffers() {
        // Unmapped first, because a driver can refuse to free buffers that are still mapped. The
        // count of 0 in the request below then asks it to free them.
        for (const CMap& m : m_maps) V4l2().m_pMunmap(m.p, m.n);
        m_maps.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        Ioctl(m_fd, VIDIOC_REQBUFS, &req);
    }

    void Run(const CameraFrameFn& fn) {
        // Three row lengths meet here: nRow in the frame handed over, nCopy for the pixels alone
        // and m_nStride in the driver's buffer.
        const size_t nRow = CameraRowBytes(m_size.nWidth);
        const size_t nCopy = size_t(m_size.nWidth) * 3;
        std::vector<uint8_t> frame(nRow * size_t(m_size.nHeight));
        // -1 until the first frame, whose time becomes zero for the frames after it.
        int64_t nFirst = -1;
        while (!m_bStop) {
            pollfd pfd{m_fd, POLLIN, 0};
            const int n = ::poll(&pfd, 1, kPollMs);
            // A timeout or a signal only leads back to the test of m_bStop.
            if (n <= 0) continue;
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (const int nError = Ioctl(m_fd, VIDIOC_DQBUF, &buf)) {
                // The descriptor does not block, so there may be nothing to take after all. Any
                // other error is reported once, as a null frame, and ends the thread; Stop must
                // still be called before a new start.
                if (nError == EAGAIN) continue;
                fn(0, nullptr, 0);  // the device went away
                break;
            }
            const int64_t nTime = int64_t(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec;
            if (nFirst < 0) nFirst = nTime;
            // An index without a mapping counts as no bytes, so no row is copied and the null pSrc
            // is not read.
            const size_t nUsed = buf.index < m_maps.size()
                                     ? std::min<size_t>(buf.bytesused, m_maps[buf.index].n)
                                     : 0;
            // Whole rows only; a short frame is handed over short.
            const size_t nRows = std::min<size_t>(nUsed / m_nStride + (nUsed % m_nStride >= nCopy),
                                                  size_t(m_size.nHeight));
            const auto* pSrc = buf.index < m_maps.size() ? static_cast<const uint8_t*>(m_maps[buf.index].p) : nullptr;
            // Turns the picture over: the driver's first row is the top one and goes to the end of
            // the frame.
            for (size_t y = 0; y < nRows; ++y)
                std::memcpy(frame.data() + (size_t(m_size.nHeight) - 1 - y) * nRow,
                            pSrc + y * m_nStride, nCopy);
            // With 200 of 240 rows, the copied ones lie at 40 to 239, so the pointer starts at row
            // 40. The rows before it may still hold an older picture and are left out.
            const size_t nLength = nRows == size_t(m_size.nHeight) ? frame.size() : nRows * nRow;
            // A short frame's rows are the picture's top ones: hand over where they lie.
            fn(nTime - nFirst, frame.data() + frame.size() - nLength, nLength);
            // Gives the buffer back to the driver, which may then overwrite it, so this must
            // follow the copy.
            Ioctl(m_fd, VIDIOC_QBUF, &buf);
        }
    }

    int m_fd;
    CCameraSize m_size;
    size_t m_nStride = 0;
    // The position in the list is the driver's buffer index.
    std::vector<CMap> m_maps;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
};

}  // namespace

std::vector<std::string> CameraDevices() {
    std::vector<std::string> names;
    const std::vector<CDeviceEntry> devices = CaptureDevices();
    for (const CDeviceEntry& d : devices) names.push_back(DeviceName(devices, d));
    if (TestCameraListed()) names.push_back(kTestCameraName);
    return names;
}

// The list is read afresh, so a device unplugged since the name was listed gives ENODEV. On
// success nError is 0; on failure the result is null.
std::unique_ptr<CCamera> OpenCamera(const std::string& strName, int& nError) {
    nError = 0;
    if (TestCameraListed() && strName == kTestCameraName)
        return std::make_unique<CTestCamera>(ParseTestSpec(std::getenv("TESSARAND_TEST_CAMERA")));
    const std::vector<CDeviceEntry> devices = CaptureDevices();
    for (const CDeviceEntry& d : devices) {
        if (DeviceName(devices, d) != strName) continue;
        // Bound only when a device matches; without the library the error is ENOSYS.
        if (!g_v4l2.Get()) {
            nError = ENOSYS;
            return nullptr;
        }
        // Opened through libv4l2, so that later calls on the descriptor get its format conversion.
        // O_NONBLOCK lets a dequeue answer EAGAIN instead of hanging where Stop could not reach
        // it.
        const int fd = V4l2().m_pOpen(d.strPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            nError = errno ? errno : ENODEV;
            return nullptr;
        }
        return std::make_unique<CV4l2Camera>(fd);
    }
    nError = ENODEV;
    return nullptr;
}

// Gives the low 16 bits of the frame number, 0 to 65535, or -1 when the cells are not clearly
// black or white. The rows must be bottom-up, as DrawPattern makes them.
int32_t TestPatternCounter(const uint8_t* pBits, int32_t nWidth, int32_t nHeight) {
    if (!pBits || nWidth < 16 || nHeight < 16) return -1;
    const int32_t nCells = CellsTop(nHeight), nStripe = StripeTop(nHeight);
    // The middle row of the cells, away from the bars and the stripe: row 202 at height 240.
    const int32_t y = (nCells + nStripe) / 2;
    const uint8_t* pRow = pBits + size_t(nHeight - 1 - y) * CameraRowBytes(nWidth);
    int32_t nValue = 0;
    for (int32_t nBit = 0; nBit < 16; ++nBit) {
        // The middle column of each cell: at width 320, bit 0 is read at 10 and bit 15 at 310.
        const int32_t x = (2 * nBit + 1) * nWidth / 32;
        const uint8_t* p = pRow + size_t(x) * 3;
        const int nSum = p[0] + p[1] + p[2];
        // White sums to 765 and black to 0. The limits leave room for small changes from
        // conversion or compression, and a sum from 151 to 600 is taken as neither.
        if (nSum > 600)
            nValue |= 1 << nBit;
        else if (nSum > 150)
            return -1;
    }
    return nValue;
}

}  // namespace platform
