/*
 * Loads a whole wave file, turns it into 16-bit stereo and feeds it to a sample stream from a
 * background thread paced by the steady clock. FallbackPlayFile loads and converts on the caller's
 * thread, ends the sound before, then starts Render. FallbackPlayerStop takes the thread and its
 * stop flag out of g_play, raises the flag and joins.
 */
#include "media/SoundFallback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "base/files/WaveFile.h"
#include "platform/media/SoundOutput.h"

namespace {

using Clock = std::chrono::steady_clock;

// Blocks of 20 ms, written a little ahead of the clock so that the output never starves.
constexpr uint32_t kBlocksPerSecond = 50;
constexpr int kLeadBlocks = 3;

struct CPlay {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> pStop;
};

std::mutex g_startLock;  // one start at a time; taken before g_lock
std::mutex g_lock;       // guards g_play
CPlay g_play;

// 16-bit stereo frames of 8- or 16-bit PCM with one or two channels; empty for anything else.
std::vector<int16_t> StereoFrames(const WaveFormat& format, const std::vector<uint8_t>& data) {
    const uint16_t nChannels = format.Channels();
    const uint16_t nBits = format.BitsPerSample();
    if (format.FormatTag() != kWaveFormatPcm || nChannels < 1 || nChannels > 2 ||
        (nBits != 8 && nBits != 16))
        return {};
    const size_t nBytesPerSample = nBits / 8;
    const size_t nFrames = data.size() / (nBytesPerSample * nChannels);
    std::vector<int16_t> frames(nFrames * 2);
    auto sample = [&](size_t nIndex) {
        // 8-bit PCM is unsigned with silence at 128, so 0 becomes -32768 and 255 becomes 32512.
        if (nBits == 8) return int16_t((int(data[nIndex]) - 128) * 256);
        return int16_t(uint16_t(data[2 * nIndex] | data[2 * nIndex + 1] << 8));
    };
    for (size_t i = 0; i < nFrames; ++i) {
        const int16_t nLeft = sample(i * nChannels);
        frames[2 * i] = nLeft;
        frames[2 * i + 1] = nChannels == 2 ? sample(i * nChannels + 1) : nLeft;
    }
    return frames;
}

void Render(std::vector<int16_t> frames, uint32_t nRate, std::shared_ptr<std::atomic<bool>> pStop) {
    std::unique_ptr<platform::CSampleSink> pSink = platform::OpenSoundStream(nRate);
    // Counted in samples, two to a frame: 44100 Hz gives 882 frames, so 1764 samples. The floor of
    // one frame keeps the loop advancing at rates below 50 Hz.
    const size_t nBlock = std::max<size_t>(1, nRate / kBlocksPerSecond) * 2;
    const auto blockTime = std::chrono::microseconds(1000000ull / kBlocksPerSecond);
    Clock::time_point due = Clock::now();
    for (size_t nAt = 0; nAt < frames.size() && !pStop->load(); nAt += nBlock) {
        const size_t nCount = std::min(nBlock, frames.size() - nAt);
        pSink->Write(std::span<const int16_t>(frames.data() + nAt, nCount));
        due += blockTime;
        // After the fourth block due is start + 80 ms and this wait ends at start + 20 ms, so four
        // blocks go out at once and the rest follow every 20 ms.
        std::this_thread::sleep_until(due - kLeadBlocks * blockTime);
    }
    // The last blocks play out before the stream lets go of the output.
    while (!pStop->load() && Clock::now() < due) std::this_thread::sleep_for(blockTime);
}

}  // namespace

int FallbackPlayFile(const std::filesystem::path& file) {
    uint32_t nBytes = 0;
    WaveFormatPtr pFormat;
    std::vector<uint8_t> data;
    if (LoadWaveFile(file.c_str(), &nBytes, pFormat, data) != 0) return 0;
    std::vector<int16_t> frames = StereoFrames(*pFormat, data);
    if (frames.empty() || pFormat->SamplesPerSec() == 0) return 0;
    if (!platform::AcquireSoundOutput()) return 0;
    // Held to the end, so that two callers cannot both find g_play empty and one assign over the
    // other's running thread, which would terminate the program.
    std::lock_guard start(g_startLock);
    FallbackPlayerStop();
    auto pStop = std::make_shared<std::atomic<bool>>(false);
    // Taken only after the stop, which locks g_lock itself; a std::mutex cannot be locked twice by
    // one thread.
    std::lock_guard guard(g_lock);
    try {
        g_play.thread = std::thread(Render, std::move(frames), pFormat->SamplesPerSec(), pStop);
    } catch (const std::system_error&) {
        return 0;
    }
    g_play.pStop = std::move(pStop);
    return 1;
}

void FallbackPlayerStop() {
    CPlay play;
    {
        std::lock_guard guard(g_lock);
        play = std::move(g_play);
        g_play = {};
    }
    // The flag goes up before the join, which would otherwise last until the sound has played out.
    // Both happen outside g_lock, so the wait does not hold up others who need it.
    if (play.pStop) play.pStop->store(true);
    if (play.thread.joinable()) play.thread.join();
}
