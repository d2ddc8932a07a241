#pragma once

// The AVI clips of the busy animations: the first video stream of a RIFF "AVI " file, its frames
// uncompressed (8 bits with a palette, 16, 24 or 32 bits) or RLE8, decoded to pictures. Styles
// that users exchange carry these files, so every size, count and run is checked against the
// stream before it is used; a file that does not fit gives no clip at all.
#include <cstdint>
#include <string>
#include <vector>

// A clip too large for a busy animation is refused: at most this many pixels a side and this
// many decoded pixels in all frames together.
inline constexpr int32_t kAviMaxSide = 1024;
inline constexpr uint64_t kAviMaxPixels = 8u << 20;

struct CAviClip {
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // The time one frame shows, in milliseconds (at least 1).
    uint32_t m_nFrameMs = 0;
    // Each frame's pixels: rows top-down, red, green, blue.
    std::vector<std::vector<uint8_t>> m_frames;
};

// The clip of the file, or false with the reason ("cannot open", "no AVI", "frame 2 ...").
bool LoadAviClip(const std::string& strPath, CAviClip& clip, std::string& strError);
