/*
 * Turns one camera frame or ready JPEG at a time into a numbered snapshot, sends it piecewise, and
 * starts, stops and configures video. SendSnap and SendSnapJpeg both pass through NextPicture,
 * which halts the former sending, and ArmEncoded, which resets the counters in g_send.
 * SnapshotTick then writes and sends a single part per call until NextPart has nothing left, so a
 * new snapshot replaces an unfinished one. VideoReadSettings fills g_settings, which encoding and
 * saving read.
 */
#include "media/video/Video.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <system_error>

#include "base/errors/LogFile.h"
#include "base/image/Jpeg.h"
#include "base/ports/BusyScope.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "media/video/Capture.h"
#include "media/video/VideoPicture.h"
#include "media/video/VideoTrace.h"
#include "media/video/VideoView.h"
#include "net/OwnAddress.h"
#include "net/VisSock.h"
#include "net/wire/VisitPayloads.h"
#include "platform/files/Path.h"
#include "platform/image/JpegCodec.h"
#include "platform/text/Text1252.h"
#include "scene/SceneEnter.h"
#include "spaces/SpaceMan.h"

namespace {

constexpr char kSection[] = "Communication";
// The question before video starts while it is switched off, and the busy text of the start.
constexpr int32_t kResVideoPrompt = 1196;
constexpr int32_t kResVideoStarting = 1197;
// The right pane's video view.
constexpr int32_t kRightPaneVideo = 1;

CVideoSettings g_settings;
bool g_bRunning = false;
CSnapshotSend g_send;

int ReadNumber(const char* pszName, const char* pszDefault) {
    return std::atoi(RegGetString(kSection, pszName, pszDefault).c_str());
}

bool ReadFlag(const char* pszName) { return ReadNumber(pszName, "0") != 0; }

// The folder (Windows-style, any separators) with its parents; false when it cannot be made.
bool MakeFolder(const std::string& strFolder) {
    std::error_code ec;
    std::filesystem::create_directories(platform::HostPath(strFolder), ec);
    return !ec;
}

void StopSending() { g_send.bSending = false; }

// The frame of the next part into out: the header first, then the data parts; 0 when nothing
// is left, -1 when the part cannot be written.
int NextPart(std::span<uint8_t> out) {
    const uint32_t dwOwn = OwnAddress();
    if (!g_send.bHeaderSent) {
        const int nLength = wire::Write(
            out, dwOwn,
            wire::CSnapshotHeader{g_send.nPictureId, uint32_t(g_send.nWidth),
                                  uint32_t(g_send.nHeight), uint32_t(g_send.nJpegSize),
                                  g_send.nParts});
        if (nLength > 0) g_send.bHeaderSent = true;
        return nLength;
    }
    // The min keeps the unsigned difference from wrapping below zero. If a piece held 1000 bytes,
    // a JPEG of 2500 would give 1000, 1000, 500 and then 0, which ends the sending.
    const size_t nLeft = g_send.nJpegSize - std::min(g_send.nBytesSent, g_send.nJpegSize);
    const size_t n = std::min<size_t>(nLeft, wire::kSnapshotPieceMax);
    if (n == 0) return 0;
    const int nLength = wire::Write(
        out, dwOwn,
        wire::CSnapshotPiece{g_send.nPictureId, g_send.nPartsSent,
                             std::span<const uint8_t>(g_send.jpeg.data() + g_send.nBytesSent, n)});
    if (nLength > 0) {
        g_send.nBytesSent += n;
        g_send.nPartsSent += 1;
    }
    return nLength;
}

void SendPart(const uint8_t* pFrame, size_t nLength) {
    CSceneLocation& location = SceneLocation();
    // While visiting, the part goes to the host alone. NextPart has already advanced the counters,
    // so a part not passed on here is not repeated.
    if (location.bVisiting) {
        if (location.pVisSock) location.pVisSock->SendMsg(pFrame, nLength);
        return;
    }
    // While the owner has left its spaces the part counts as sent.
    if (NoVisitorsFlag()) return;
    if (CSpaceMan* pMan = TheSpaceMan())
        pMan->SendToSpaceVisitors(pFrame, nLength, nullptr, CurrentSpaceRecord());
}

}  // namespace

const CVideoSettings& VideoSettings() { return g_settings; }

bool VideoRunning() { return g_bRunning; }

void SetVideoRunning(bool bRunning) { g_bRunning = bRunning; }

const CSnapshotSend& SnapshotSendState() { return g_send; }

namespace {

// Steps 1 of both ways in: sending stops and the next picture id is taken.
void NextPicture(int32_t nWidth, int32_t nHeight) {
    // Sending goes off before anything else in g_send changes: if the encoding fails afterwards,
    // no tick sends old counters over a partly overwritten buffer. The id then counts up by one,
    // except that 0xFFFFFFFE is followed by 0, because adding 2 wraps past the reserved value.
    StopSending();
    // -1 marks the header part on the wire, so no picture takes it as its id.
    g_send.nPictureId += g_send.nPictureId + 1 == 0xFFFFFFFFu ? 2 : 1;
    g_send.nWidth = nWidth;
    g_send.nHeight = nHeight;
    VideoTrace("WC: S %d (%dx%d)\n", int32_t(g_send.nPictureId), nWidth, nHeight);
}

// The first nJpegSize bytes of the buffer armed for sending and shown as the own picture.
int ArmEncoded(size_t nJpegSize) {
    g_send.nJpegSize = nJpegSize;
    g_send.bHeaderSent = false;
    g_send.nReserved1 = g_send.nReserved2 = 0;
    // Rounds up: with pieces of 1000 bytes, 2500 gives (2500 + 999) / 1000 = 3. The receiver
    // measures its progress against this count.
    g_send.nParts = uint32_t((nJpegSize + wire::kSnapshotPieceMax - 1) / wire::kSnapshotPieceMax);
    g_send.nPartsSent = 0;
    g_send.nBytesSent = 0;
    g_send.bSending = true;

    // From here on just the local display is concerned: the snapshot is already armed, so the
    // answer is 1 even when the own picture cannot be made, sized or decoded.
    VideoPicture* pOwn = OwnVideoPicture();
    if (!pOwn) pOwn = CreateOwnPicture();
    if (!pOwn || !pOwn->SetSize(g_send.nWidth, g_send.nHeight)) return 1;
    if (nJpegSize > pOwn->m_nCapacity) {
        // The receivers keep width x height x 3 bytes: they drop such a picture too.
        DebugLogF("OF ProSnap %d > %d (%s)\n", int32_t(nJpegSize), int32_t(pOwn->m_nCapacity),
                  platform::AddressToDotted(pOwn->m_dwIPAddr).c_str());
        return 1;
    }
    // SetSize gave m_jpeg the capacity checked above, so the copy fits. Equal total and received
    // sizes mark the picture as complete for Decode and Save.
    std::memcpy(pOwn->m_jpeg.data(), g_send.jpeg.data(), nJpegSize);
    pOwn->m_nTotalSize = pOwn->m_nReceived = nJpegSize;
    if (pOwn->Decode()) {
        if (CVideoViewBase* pView = VideoView()) {
            pView->Layout();
            pView->Redraw();
        }
        if (g_settings.bAutoSave) pOwn->Save(true);
    }
    return 1;
}

}  // namespace

int SendSnap(const uint8_t* pBits, size_t nSize, int32_t nWidth, int32_t nHeight) {
    NextPicture(nWidth, nHeight);
    const bool bSides = nWidth > 0 && nHeight > 0 && uint32_t(nWidth) <= wire::kSnapshotSideMax &&
                        uint32_t(nHeight) <= wire::kSnapshotSideMax;
    // A small, noisy picture at a high quality can come out larger than its pixels.
    const size_t nNeed =
        bSides ? std::max(size_t(nWidth) * size_t(nHeight) * 3, JpegEncode24Bound(nWidth, nHeight))
               : 0;
    // The buffer is enlarged but not shrunk here, and its whole size is offered to the encoder,
    // which answers with the JPEG's length in nJpegSize; bytes behind that length are leftovers.
    // For 320 x 240 the pixels alone ask for 230400 bytes.
    if (g_send.jpeg.size() < nNeed) g_send.jpeg.resize(nNeed);
    size_t nJpegSize = g_send.jpeg.size();
    const bool bFrame =
        bSides && pBits && nSize >= platform::JpegRowBytes(nWidth) * size_t(nHeight);
    if (!bFrame || !JpegEncode24ToBuffer(pBits, nWidth, nHeight, g_send.jpeg.data(), nJpegSize,
                                         g_settings.nQuality)) {
        VideoTrace("F SendSnap ijlW (%d):\n", bFrame ? 1 : 0);
        VideoTrace("w %d, h %d, buf %p, s %d, sw %d, sh %d\n", nWidth, nHeight,
                   static_cast<const void*>(pBits), int32_t(nSize), g_send.nWidth, g_send.nHeight);
        return 0;
    }
    return ArmEncoded(nJpegSize);
}

int SendSnapJpeg(std::span<const uint8_t> jpeg, int32_t nWidth, int32_t nHeight) {
    NextPicture(nWidth, nHeight);
    // Copied, so the caller's bytes need not outlive the call while later ticks are still sending.
    g_send.jpeg.assign(jpeg.begin(), jpeg.end());
    return ArmEncoded(jpeg.size());
}

void SnapshotTick() {
    if (!g_send.bSending) return;
    try {
        std::array<uint8_t, wire::kMaxBuiltLength + 1> buf{};
        const int nLength = NextPart(buf);
        if (nLength == 0) {
            StopSending();
            return;
        }
        // A part that cannot be written is handled like an exception from sending: both end this
        // snapshot, and the next one starts afresh.
        if (nLength < 0) throw std::runtime_error("snapshot part");
        SendPart(buf.data(), size_t(nLength));
    } catch (const std::exception&) {
        DebugLogText("C SnapshotTick\n");
        StopSending();
    }
}

int VideoStart() {
    CVideoViewBase* pView = VideoView();
    if (!pView || g_bRunning) return 0;
    // The question is put when video is off and prompting is on; with both off, video starts
    // unasked.
    if (!g_settings.bVideo && g_settings.bPrompt && !ToolkitPort()->Question(kResVideoPrompt))
        return 0;
    ShellPort()->ShowRightPane(kRightPaneVideo);
    {
        CBusyScope busy{uint32_t(kResVideoStarting)};
        // A negative result does not fail the start: video still counts as running, so VideoStop
        // can later hide the pane.
        if (pView->BuildGraph() < 0) {
            pView->SetNoCamera(true);
            // Another device may be chosen next time.
            ForgetCaptureDevice();
        }
        g_bRunning = true;
    }
    // The deletion also drops the own record, so the new one has to be made after it.
    DeleteAllPictures();
    CreateOwnPicture();
    return 1;
}

int VideoStop() {
    CVideoViewBase* pView = VideoView();
    if (!pView || !g_bRunning) return 0;
    pView->StopGraph();
    ShellPort()->ShowRightPane(0);
    g_bRunning = false;
    return 1;
}

int VideoInit() {
    g_send = {};
    g_bRunning = false;
    ResetCapture();
    g_settings.bIgnoreWebCam = ReadFlag("IgnoreWebCam");
    return 1;
}

void VideoExit() {
    g_send = {};
    VideoPicturesExit();
}

int VideoReadSettings() {
    // Kept before the flag is overwritten, since below just a change from on to off stops video.
    // Video started through the prompt while "Video" was off thus survives a reread.
    const bool bWasOn = g_settings.bVideo;
    g_settings.bVideo = ReadFlag("Video");

    std::string strFolder = RegGetString(kSection, "VideoSnapFolder", "");
    if (!strFolder.empty()) {
        // Save appends the sender's folder name directly, hence the closing backslash. A folder
        // that cannot be made is logged and its path is still used.
        if (strFolder.back() != '\\') strFolder += '\\';
        if (!MakeFolder(strFolder)) DebugLogF("F VideoSnapFolder %s\n", strFolder.c_str());
    } else {
        strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
        if (strFolder.empty() || (strFolder.back() != '/' && strFolder.back() != '\\'))
            strFolder += '/';
        strFolder += "Snapshots\\";
        if (!MakeFolder(strFolder)) DebugLogF("F VideoSnapFolder %s\n", strFolder.c_str());
        RegPutString(kSection, "VideoSnapFolder", strFolder);
    }
    g_settings.strSnapFolder = strFolder;

    g_settings.bPrompt = ReadFlag("VideoPrompt");
    g_settings.bAutoSave = ReadFlag("VideoAutoSave");
    g_settings.nMaxToSnap = ReadNumber("VideoMaxToSnap", "100");
    g_settings.nQuality = ReadNumber("VideoQuality", "35");

    if (bWasOn && !g_settings.bVideo && g_bRunning) VideoStop();
    if (CVideoViewBase* pView = VideoView(); pView && g_bRunning) {
        pView->DeleteDroppedPicture();
        pView->Layout();
        pView->Redraw();
    }
    return 1;
}

void VideoReloadSettings() {
    StopSending();
    // Stopped before the reread, so VideoReadSettings does not reach its refresh of the view.
    VideoStop();
    g_settings.bIgnoreWebCam = ReadFlag("IgnoreWebCam");
    VideoReadSettings();
}
