#pragma once

// The webcam's capture: choosing the device, the camera session the video view owns, and the
// frame callback that takes a frame for a snapshot. The session's frames arrive on the camera's
// capture thread; everything else runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class CCamera;
}
class CVideoViewBase;

// The view's messages, posted on the main queue: a frame was taken for the snapshot, and the
// camera delivered nothing.
inline constexpr uint32_t kMsgSnapFrame = 2024;
inline constexpr uint32_t kMsgNoFrame = 2025;

// The size frames are captured at: 320 x 240 until a camera delivers another.
int32_t CaptureWidth();
int32_t CaptureHeight();

// At the module's start: 320 x 240, no device chosen, no snapshot asked for.
void ResetCapture();

// The device dialog: the names listed, the chosen one into strName; false when cancelled.
using CaptureDeviceDlgFn =
    std::function<bool(const std::vector<std::string>& names, std::string& strName)>;
// The windowed library installs the dialog (empty: none, so several devices choose nothing).
void SetCaptureDeviceDlg(CaptureDeviceDlgFn fn);
// Where the device names come from (empty: the host's cameras); tests list their own.
void SetCaptureDeviceList(std::function<std::vector<std::string>()> fn);
// 0 without devices; with one it is chosen; with several the dialog decides. 1 when chosen.
int ChooseCaptureDevice();
// The chosen device; none with "IgnoreWebCam" or when nothing is chosen. The choice is kept
// until ForgetCaptureDevice.
// nError: the system's error number when the chosen device does not open, else 0.
std::unique_ptr<platform::CCamera> FindCaptureFilter(int& nError);
void ForgetCaptureDevice();
bool CaptureDeviceChosen();
const std::string& ChosenCaptureDevice();

// The snapshot request (the send button): the next frame is taken while it is set. Clearing
// answers whether it was set.
void RequestSnapshot();
bool ClearSnapshotRequest();
bool SnapshotRequested();

// The frame buffer's last frame: its time and length, and the bits (valid under the lock).
struct CCapturedFrame {
    std::mutex mutex;
    std::vector<uint8_t> bits;
    int64_t nSampleTime = 0;
    size_t nLength = 0;
};
CCapturedFrame& CapturedFrame();

// The buffer callback: takes the frame when a snapshot is asked for, and hands over to the view
// by kMsgSnapFrame (or kMsgNoFrame for an empty frame). pView: the view it reports to.
void BCB(const CVideoViewBase* pView, int64_t nSampleTime, const uint8_t* pBuffer, size_t nLength);

// The camera session of a video view: the device opened, the format set, frames streamed to
// BCB and kept as the latest frame for the preview.
class CCameraSession {
public:
    CCameraSession();
    ~CCameraSession();
    CCameraSession(const CCameraSession&) = delete;
    CCameraSession& operator=(const CCameraSession&) = delete;

    // 0 when the camera runs; negative when it does not (the view then has no camera).
    int Build(CVideoViewBase& view);
    // Stops the stream and closes the device.
    void Stop();
    bool Running() const { return m_pCamera != nullptr; }
    platform::CCamera* Camera() { return m_pCamera.get(); }
    // The newest frame for the preview (bottom-up rows at the capture size); false before one.
    bool LatestFrame(std::vector<uint8_t>& bits, int32_t& nWidth, int32_t& nHeight) const;

private:
    std::unique_ptr<platform::CCamera> m_pCamera;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_latest;
    int32_t m_nLatestWidth = 0;
    int32_t m_nLatestHeight = 0;
};
