// WAVE files from outside (sounds of rooms and actors): loads the input; an accepted file is
// written again with its extra chunks, and what was written must load to the same format and
// samples.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files/WaveFile.h"
#include "platform/testing/HostControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platformtest::CMemoryFile inFile("wave_in");
    static platformtest::CMemoryFile outFile("wave_out");
    inFile.Fill(data, size);
    const std::string& in = inFile.Path();
    const std::string& out = outFile.Path();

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
