#pragma once

// What the video pane shows where, without a window: the own picture area, the enlarged picture,
// the thumbnails of the pictures, the buttons, the caption's progress mark, the click that
// enlarges a thumbnail and the JPEG picture dropped onto the own area.
#include <cstdint>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "media/video/VideoPicture.h"

// The caption bar's height above every picture.
inline constexpr int32_t kVideoCaptionHeight = 14;

struct CVideoLayoutIn {
    int32_t nWidth = 0;   // client area
    int32_t nHeight = 0;
    int32_t nCaption = kVideoCaptionHeight;
    int32_t nButton = 0;  // the style's button height
    bool bAutoSave = false;
    int32_t nSendWidth = 0;  // the buttons' sizes
    int32_t nSendHeight = 0;
    int32_t nSaveWidth = 0;
    int32_t nSaveHeight = 0;
};

struct CVideoLayoutOut {
    CVideoRect rcOwn;
    CVideoRect rcLarge;  // empty without a large picture
    VideoPicture* pLarge = nullptr;
    CVideoRect rcSend;
    CVideoRect rcSave;
    bool bSaveVisible = false;
    bool bTooMany = false;  // some thumbnails found no place
};

// Lays the pane out: marks each record placed or not and gives the placed ones their thumbnail
// rectangle. The first record with its large flag set is the large one.
CVideoLayoutOut VideoViewLayout(const CVideoLayoutIn& in, const std::vector<VideoPicture*>& records);

// The caption bar above a picture's rectangle: one pixel wider on both sides, C high.
CVideoRect VideoCaptionBar(const CVideoRect& rc, int32_t nCaption = kVideoCaptionHeight);
// The progress mark's square at the bar's right end (side C - 2).
CVideoRect VideoProgressSquare(const CVideoRect& rcBar, int32_t nCaption = kVideoCaptionHeight);
// The quarters of the progress mark filled (clockwise from the top right); -1 for no mark.
int VideoProgressQuarters(int32_t nPercent);
// The share of a picture's parts received, truncated; 100 without a part count.
int32_t VideoPicturePercent(const VideoPicture& picture);

// The record whose thumbnail (with its caption bar and a pixel around) holds the point, among
// the placed records that are not large; null when none.
VideoPicture* VideoThumbnailAt(const std::vector<VideoPicture*>& records, int32_t x, int32_t y,
                               int32_t nCaption = kVideoCaptionHeight);
// Makes the record large and the large one not; false when nothing changed.
bool VideoMakeLarge(const std::vector<VideoPicture*>& records, VideoPicture* pPicture);

bool VideoRectContains(const CVideoRect& rc, int32_t x, int32_t y);

// A drop is taken only as one file, inside the own area, named "*.JPG" or "*.JPEG" (any case).
bool VideoDropAccepted(const std::vector<std::string>& files, int32_t x, int32_t y,
                       const CVideoRect& rcOwn);
// Puts a decoded 24-bit picture into the dropped picture (made 24 bits of the capture size when
// it is null or of another size): copied at equal size, else on black into the largest
// rectangle of its aspect.
// False when the picture is not a sound 24-bit image or memory fails.
bool VideoPlaceDroppedPicture(DIBHandle& hDropped, const DIBHandle& hImage, int32_t nWidth,
                              int32_t nHeight);
