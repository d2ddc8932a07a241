/*
 * Chooses and opens a camera, then passes its frames along two paths: the session keeps the newest
 * full-size frame for LatestFrame, and BCB copies frames into the shared CapturedFrame buffer
 * while a snapshot is requested. Frames arrive on the capture thread, so the capture size and the
 * snapshot flag are atomic, each frame buffer has its own mutex, and the view is told through the
 * main queue. The device choice has no lock and belongs to the main thread.
 */
#include "media/video/Capture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "media/video/Video.h"
#include "media/video/VideoTrace.h"
#include "media/video/VideoView.h"
#include "platform/media/Camera.h"
#include "platform/threads/TaskQueue.h"

namespace {

// The device's name is kept as the settings keep a name: at most 255 characters.
constexpr size_t kDeviceNameMax = 255;

std::atomic<int32_t> g_nCaptureWidth{320};
std::atomic<int32_t> g_nCaptureHeight{240};
std::atomic<bool> g_bSnapRequest{false};

CaptureDeviceDlgFn g_fnDeviceDlg;
std::function<std::vector<std::string>()> g_fnDeviceList;
std::string g_strDevice;
bool g_bDeviceChosen = false;

void ChooseName(const std::string& strName) {
    g_strDevice = strName.substr(0, kDeviceNameMax);
    g_bDeviceChosen = true;
}

// The view's handling runs on the main thread, while the view that was meant still exists.
void PostToView(const CVideoViewBase* pView, uint32_t nMsg) {
    // The queued task may run after the view is destroyed, so pView is only compared with the
    // current view and never dereferenced; without a match the message is dropped.
    platform::MainQueue().Post(
        [pView, nMsg] {
            if (CVideoViewBase* pNow = VideoView(); pNow && pNow == pView)
                pNow->OnCaptureMessage(nMsg);
        },
        nMsg);
}

size_t ImageSize(int32_t nWidth, int32_t nHeight) {
    return platform::CameraRowBytes(nWidth) * size_t(nHeight);
}

}  // namespace

int32_t CaptureWidth() { return g_nCaptureWidth.load(); }
int32_t CaptureHeight() { return g_nCaptureHeight.load(); }

void ResetCapture() {
    g_nCaptureWidth = 320;
    g_nCaptureHeight = 240;
    g_bSnapRequest = false;
    ForgetCaptureDevice();
}

void SetCaptureDeviceDlg(CaptureDeviceDlgFn fn) { g_fnDeviceDlg = std::move(fn); }

void SetCaptureDeviceList(std::function<std::vector<std::string>()> fn) {
    g_fnDeviceList = std::move(fn);
}

// An empty name from an accepted dialog means the first device. A cancelled dialog keeps the
// earlier choice.
int ChooseCaptureDevice() {
    const std::vector<std::string> names =
        g_fnDeviceList ? g_fnDeviceList() : platform::CameraDevices();
    if (names.empty()) return 0;
    if (names.size() == 1) {
        ChooseName(names[0]);
        return 1;
    }
    std::string strName;
    if (!g_fnDeviceDlg || !g_fnDeviceDlg(names, strName)) return 0;
    ChooseName(strName.empty() ? names[0] : strName);
    return 1;
}

// A null result with nError 0 can mean that the camera is ignored or nothing was chosen; only
// OpenCamera can set an error.
std::unique_ptr<platform::CCamera> FindCaptureFilter(int& nError) {
    nError = 0;
    if (VideoSettings().bIgnoreWebCam) return nullptr;
    if (!g_bDeviceChosen && !ChooseCaptureDevice()) return nullptr;
    std::unique_ptr<platform::CCamera> pCamera = platform::OpenCamera(g_strDevice, nError);
    if (pCamera) VideoTrace("WC '%s'\n", g_strDevice.c_str());
    return pCamera;
}

void ForgetCaptureDevice() {
    g_strDevice.clear();
    g_bDeviceChosen = false;
}

bool CaptureDeviceChosen() { return g_bDeviceChosen; }
const std::string& ChosenCaptureDevice() { return g_strDevice; }

void RequestSnapshot() { g_bSnapRequest = true; }
bool ClearSnapshotRequest() { return g_bSnapRequest.exchange(false); }
bool SnapshotRequested() { return g_bSnapRequest.load(); }

CCapturedFrame& CapturedFrame() {
    static CCapturedFrame frame;
    return frame;
}

// The request stays set here, so later frames keep overwriting the buffer until
// ClearSnapshotRequest. Exceptions, such as a failed allocation in resize, are caught so that none
// leaves the capture callback.
void BCB(const CVideoViewBase* pView, int64_t nSampleTime, const uint8_t* pBuffer, size_t nLength) {
    if (!g_bSnapRequest.load()) return;
    try {
        if (nLength == 0 || !pBuffer) {
            if (pView) {
                VideoTrace("F NWC Buf 0\n");
                PostToView(pView, kMsgNoFrame);
            }
            return;
        }
        CCapturedFrame& frame = CapturedFrame();
        {
            std::lock_guard lock(frame.mutex);
            frame.nSampleTime = nSampleTime;
            // The vector never shrinks, so readers must go by nLength and not by bits.size().
            frame.nLength = nLength;
            // A camera whose frames grow (its size changed) gets a buffer that holds them.
            if (frame.bits.size() < nLength) frame.bits.resize(nLength);
            std::memcpy(frame.bits.data(), pBuffer, nLength);
        }
        const size_t nExpected = ImageSize(CaptureWidth(), CaptureHeight());
        if (nLength == nExpected) {
            if (pView) PostToView(pView, kMsgSnapFrame);
        } else {
            VideoTrace("F SampSize %d < %d\n", int32_t(nLength), int32_t(nExpected));
        }
    } catch (const std::exception&) {
        DebugLogText("C BCB\n");
    }
}

CCameraSession::CCameraSession() = default;

CCameraSession::~CCameraSession() { Stop(); }

// m_pCamera is set only after Start succeeds, so every failure leaves the session not running and
// drops the camera with the local pointer.
int CCameraSession::Build(CVideoViewBase& view) {
    Stop();
    int nError = 0;
    std::unique_ptr<platform::CCamera> pCamera = FindCaptureFilter(nError);
    if (!pCamera) {
        if (nError) VideoTrace("F VV A1 FG x%x\n", unsigned(nError));
        view.SetNoCamera(true);
        return -1;
    }

    const platform::CCameraSize wanted{CaptureWidth(), CaptureHeight()};
    std::vector<platform::CCameraSize> sizes;
    if (const int nSizes = pCamera->Sizes(sizes)) {
        VideoTrace("F StreamConf GNOC x%x\n", unsigned(nSizes));
        sizes.clear();
    }
    platform::CCameraSize size = wanted;
    // A failed or empty size list also ends here, with the size left to the camera.
    if (std::find(sizes.begin(), sizes.end(), wanted) == sizes.end()) {
        VideoTrace("F VV bad size\n");
        size = {};  // the camera's own size
    }
    if (const int nFormat = pCamera->SetFormat(size)) {
        VideoTrace("F VV SMT x%x\n", unsigned(nFormat));
        return -nFormat;
    }
    if (size.nWidth != wanted.nWidth)
        VideoTrace("F CamW %d -> %d\n", wanted.nWidth, size.nWidth);
    // Frames of another size would never match the image size, so any difference counts.
    if (!(size == wanted)) {
        // Stored before Start, because the callback measures every frame against it. If 320 x 240
        // is not offered and the camera settles on 640 x 480, that becomes the size for snapshot
        // and preview alike.
        g_nCaptureWidth = size.nWidth;
        g_nCaptureHeight = size.nHeight;
    }

    const CVideoViewBase* pView = &view;
    const int nStart = pCamera->Start(
        [this, pView](int64_t nTime, const uint8_t* pBits, size_t nLength) {
            {
                // The lock ends before BCB takes the snapshot buffer's mutex, so the two are never
                // held together.
                std::lock_guard lock(m_mutex);
                if (nLength == ImageSize(CaptureWidth(), CaptureHeight())) {
                    m_latest.assign(pBits, pBits + nLength);
                    m_nLatestWidth = CaptureWidth();
                    m_nLatestHeight = CaptureHeight();
                }
            }
            BCB(pView, nTime, pBits, nLength);
        },
        [](const std::function<void()>& body) {
            CCrashThreadGuard guard;
            body();
        });
    if (nStart) {
        VideoTrace("NF VV Wnd\n");
        return -nStart;
    }
    m_pCamera = std::move(pCamera);
    return 0;
}

void CCameraSession::Stop() {
    if (!m_pCamera) return;
    // The stream is stopped before m_mutex is taken: the callback needs that lock, so stopping
    // while holding it could block both sides. Clearing the frame makes LatestFrame answer false
    // until a new one arrives.
    m_pCamera->Stop();
    m_pCamera.reset();
    std::lock_guard lock(m_mutex);
    m_latest.clear();
}

bool CCameraSession::LatestFrame(std::vector<uint8_t>& bits, int32_t& nWidth,
                                 int32_t& nHeight) const {
    // The bits are copied so that the caller can draw them without the lock while new frames
    // arrive.
    std::lock_guard lock(m_mutex);
    if (m_latest.empty()) return false;
    bits = m_latest;
    nWidth = m_nLatestWidth;
    nHeight = m_nLatestHeight;
    return true;
}
