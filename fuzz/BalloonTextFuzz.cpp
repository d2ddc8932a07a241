// A peer's speech becomes a balloon's text: any bytes, any number of lines and lengths, must
// lay out within the balloon's limits and draw inside its picture.
#include <cstdint>
#include <string>

#include "scene/Balloons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool bFonts = BalloonInit() != 0;
    if (!bFonts || size == 0) return 0;
    CSceneBalloon balloon(true);
    balloon.m_nFont = int32_t(data[0] % 5) - 1;
    balloon.m_nColor = int32_t(data[0] >> 3) - 8;
    balloon.SetText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    balloon.BuildBitmap();
    if (balloon.Width() > kBalloonMaxWidth || balloon.Height() > kBalloonMaxHeight) __builtin_trap();
    return 0;
}
