#pragma once

// The webcams of the host layer: the video capture devices of /dev/video* (V4L2 through libv4l2,
// which converts YUYV and MJPEG cameras to BGR24), and a generated test camera, "Test pattern",
// listed only while TESSARAND_TEST_CAMERA is set. Its value may name the offered sizes and the
// rate, as "352x288" or "320x240,640x480@15"; any other value offers 320x240 and 640x480 at 30
// frames a second. Failures answer the system error number.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr char kTestCameraName[] = "Test pattern";

struct CCameraSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool operator==(const CCameraSize&) const = default;
};

enum class ECameraControl { Integer, Boolean, Menu };

struct CCameraControl {
    uint32_t nId = 0;
    std::string strName;
    ECameraControl eType = ECameraControl::Integer;
    int32_t nMin = 0;
    int32_t nMax = 0;
    int32_t nStep = 1;
    int32_t nDefault = 0;
    std::vector<std::string> menu;  // the items of a menu control, index nMin upwards
};

// A frame: bottom-up rows of blue, green and red, each padded to 4 bytes. nTime counts
// microseconds since the stream started.
using CameraFrameFn = std::function<void(int64_t nTime, const uint8_t* pBits, size_t nLength)>;
// Runs the capture thread's body (the caller wraps it, for a crash guard of its own).
using CameraThreadFn = std::function<void(const std::function<void()>& body)>;

class CCamera {
public:
    virtual ~CCamera() = default;
    // The frame sizes offered in BGR24; an error number when they cannot be listed.
    virtual int Sizes(std::vector<CCameraSize>& sizes) = 0;
    // BGR24 at the size asked for (0 x 0: the camera's current size); size becomes the granted
    // one. 0 or an error number.
    virtual int SetFormat(CCameraSize& size) = 0;
    // Streams frames to fn on a capture thread of its own until Stop. 0 or an error number.
    virtual int Start(CameraFrameFn fn, CameraThreadFn thread = {}) = 0;
    // Waits for the capture thread; nothing while it does not stream.
    virtual void Stop() = 0;
    virtual int Controls(std::vector<CCameraControl>& controls) = 0;
    virtual int GetControl(uint32_t nId, int32_t& nValue) = 0;
    virtual int SetControl(uint32_t nId, int32_t nValue) = 0;
};

// The names of the capture devices: the card text, with the bus in brackets when two cards
// share it; the test camera last.
std::vector<std::string> CameraDevices();
// Opens the device of that exact name; null with nError set when it cannot.
std::unique_ptr<CCamera> OpenCamera(const std::string& strName, int& nError);

// Bytes of a frame row, padded to 4.
inline size_t CameraRowBytes(int32_t nWidth) { return (size_t(nWidth) * 3 + 3) & ~size_t(3); }

// The test pattern's colours (blue, green, red): eight vertical bars above, a stripe of
// kTestPatternBottom at the bottom, and the frame counter in between as sixteen cells, white for
// a one bit, lowest bit left.
inline constexpr uint8_t kTestPatternBottom[3] = {160, 48, 16};
// The counter read back from a frame of the test camera; -1 when the cells are unclear.
int32_t TestPatternCounter(const uint8_t* pBits, int32_t nWidth, int32_t nHeight);

}  // namespace platform
