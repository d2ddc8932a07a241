// AVI clips from outside (the busy animations of a style): a clip that loads has frames of its
// size; one that does not leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/files/AviFile.h"
#include "platform/testing/HostControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platformtest::CMemoryFile file("avi_in");
    file.Fill(data, size);
    CAviClip clip;
    std::string strError;
    if (!LoadAviClip(file.Path(), clip, strError)) {
        if (!clip.m_frames.empty() || clip.m_nWidth != 0 || strError.empty()) abort();
        return 0;
    }
    if (clip.m_frames.empty() || clip.m_nFrameMs == 0) abort();
    if (clip.m_nWidth <= 0 || clip.m_nWidth > kAviMaxSide || clip.m_nHeight <= 0 ||
        clip.m_nHeight > kAviMaxSide)
        abort();
    for (const auto& frame : clip.m_frames)
        if (frame.size() != size_t(clip.m_nWidth) * size_t(clip.m_nHeight) * 3) abort();
    return 0;
}
