#pragma once

// The webcam module: its settings (section "Communication"), the user's snapshot encoded as a
// JPEG and sent in MG_SNAPSHOT parts, one part per snapshot tick of the master tick. Main
// thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct CVideoSettings {
    bool bVideo = false;         // "Video"
    bool bIgnoreWebCam = false;  // "IgnoreWebCam"
    bool bPrompt = false;        // "VideoPrompt"
    bool bAutoSave = false;      // "VideoAutoSave"
    int32_t nMaxToSnap = 100;    // "VideoMaxToSnap"
    int32_t nQuality = 35;       // "VideoQuality"
    std::string strSnapFolder;   // "VideoSnapFolder", ending with a backslash
};
const CVideoSettings& VideoSettings();

// Video runs between the camera's start and stop.
bool VideoRunning();
void SetVideoRunning(bool bRunning);

// The armed snapshot and the counters of its sending.
struct CSnapshotSend {
    std::vector<uint8_t> jpeg;  // the buffer; the picture is its first nJpegSize bytes
    size_t nJpegSize = 0;
    uint32_t nPictureId = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    uint32_t nParts = 0;
    uint32_t nPartsSent = 0;
    size_t nBytesSent = 0;
    bool bHeaderSent = false;
    int32_t nReserved1 = 0;
    int32_t nReserved2 = 0;
    bool bSending = false;
};
const CSnapshotSend& SnapshotSendState();

// Encodes a frame (bottom-up rows of blue, green, red, padded to 4 bytes) at "VideoQuality",
// arms its sending, and shows it as the own picture (saved with auto-save). A frame shorter
// than its rows fails. 1 when armed.
int SendSnap(const uint8_t* pBits, size_t nSize, int32_t nWidth, int32_t nHeight);
// The same for a picture already encoded.
int SendSnapJpeg(std::span<const uint8_t> jpeg, int32_t nWidth, int32_t nHeight);
// Sends the next part of the armed snapshot: to the host while visiting, else to the visitors
// of the current space.
void SnapshotTick();

// Shows the video pane and starts the camera (asking first while "Video" is off and
// "VideoPrompt" is set); without a camera the pane runs without one. 1 when started; 0 without a
// view, while video runs, or when the user declined.
int VideoStart();
// Stops the camera and hides the pane; 0 without a view or while video does not run.
int VideoStop();

// At start-up: nothing armed, "IgnoreWebCam" read. 1.
int VideoInit();
// At shut-down: the buffer, the pictures and the auto-save times go.
void VideoExit();
// The settings again; an empty snapshot folder becomes the base folder's "Snapshots\" (made and
// written back). Video switched off while it runs stops it. 1.
int VideoReadSettings();
// At a user's activation: sending stops, video stops, the settings are read again.
void VideoReloadSettings();
