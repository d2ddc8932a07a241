// WAVE files from outside (sounds of rooms and actors): loads the input; an accepted file is
// written again with its extra chunks, and what was written must load to the same format and
// samples.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/WaveFile.h"

namespace {

std::string MemoryFile(const char* pszName, int* pFd) {
    *pFd = memfd_create(pszName, MFD_CLOEXEC);
    if (*pFd < 0) abort();
    return "/proc/self/fd/" + std::to_string(*pFd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fdIn = -1, fdOut = -1;
    static const std::string in = MemoryFile("wave_in", &fdIn);
    static const std::string out = MemoryFile("wave_out", &fdOut);
    if (ftruncate(fdIn, 0) != 0) abort();
    for (size_t n = 0; n < size;) {
        ssize_t w = pwrite(fdIn, data + n, size - n, off_t(n));
        if (w <= 0) abort();
        n += size_t(w);
    }

    WaveFormatPtr pFormat;
    std::vector<uint8_t> samples;
    uint32_t nBytes = 0;
    uint32_t nCode = LoadWaveFile(in.c_str(), &nBytes, pFormat, samples);
    if (nCode != 0) {
        if (pFormat || !samples.empty() || nBytes != 0) abort();
        return 0;
    }
    if (!pFormat || nBytes != samples.size() || nBytes > size) abort();
    if (pFormat->Bytes().size() != 18u + pFormat->ExtraSize()) abort();

    WaveHandle hSource, hOut;
    CRiffChunk ckSourceRiff, ck, ckRiff, ckData, ckWalk;
    WaveFormatPtr pAgain;
    if (ReadWaveFile(in.c_str(), hSource, pAgain, ckSourceRiff) != 0) abort();
    if (CreateWaveFile(out.c_str(), hOut, *pFormat, ck, ckRiff) != 0) abort();
    if (CopyWaveExtraChunks(*hSource, ckWalk, ckSourceRiff, *hOut) > kWaveErrCorrupt) abort();
    uint32_t nWritten = 0;
    if (StartWaveData(*hOut, ckData) != 0 ||
        WriteWaveData(*hOut, nBytes, samples.data(), ckData, &nWritten) != 0 ||
        CloseWaveWrite(hOut, ckData, ckRiff, nBytes) != 0)
        abort();

    WaveFormatPtr pWritten;
    std::vector<uint8_t> written;
    if (LoadWaveFile(out.c_str(), &nBytes, pWritten, written) != 0) abort();
    if (pWritten->Bytes() != pFormat->Bytes() || written != samples) abort();
    return 0;
}
