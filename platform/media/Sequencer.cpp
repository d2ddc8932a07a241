#include "platform/media/Sequencer.h"
#include "platform/process/ThreadGuard.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process/LazyLibrary.h"
#include "platform/media/MidiFile.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSampleRate = 44100;
// The renderer's step, and how far it runs ahead of the clock so that the output never starves.
constexpr uint32_t kBlockFrames = kSampleRate / 50;
constexpr double kBlockMs = 1000.0 * kBlockFrames / kSampleRate;
constexpr auto kBlockTime = std::chrono::microseconds(1000000ull * kBlockFrames / kSampleRate);
constexpr auto kLead = 3 * kBlockTime;
// The synthesizer's own block, after which its player has run once.
constexpr int kSynthStep = 64;
// A MIDI file larger than this is no song.
constexpr std::streamsize kMaxMidiFile = 16 << 20;
// Where fluid-soundfont-gm puts the General MIDI sound font.
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                   "/usr/share/sounds/sf2/default-GM.sf2"};

std::mutex g_sinkLock;
SampleSinkFactory g_fnSink;  // guarded by g_sinkLock

std::unique_ptr<CSampleSink> NewSink() {
    SampleSinkFactory fnSink;
    {
        std::lock_guard guard(g_sinkLock);
        fnSink = g_fnSink;
    }
    return fnSink ? fnSink(kSampleRate) : OpenSoundStream(kSampleRate);
}

void Silent(int, const char*, void*) {}

// FluidSynth's functions, taken from the library when a synthesizer is first made.
struct CFluidApi {
    decltype(&fluid_set_log_function) m_pSetLogFunction = nullptr;
    decltype(&new_fluid_settings) m_pNewSettings = nullptr;
    decltype(&fluid_settings_setnum) m_pSettingsSetnum = nullptr;
    decltype(&fluid_settings_setstr) m_pSettingsSetstr = nullptr;
    decltype(&new_fluid_synth) m_pNewSynth = nullptr;
    decltype(&fluid_synth_sfload) m_pSynthSfload = nullptr;
    decltype(&delete_fluid_synth) m_pDeleteSynth = nullptr;
    decltype(&delete_fluid_settings) m_pDeleteSettings = nullptr;
    decltype(&new_fluid_player) m_pNewPlayer = nullptr;
    decltype(&fluid_player_add_mem) m_pPlayerAddMem = nullptr;
    decltype(&fluid_player_play) m_pPlayerPlay = nullptr;
    decltype(&fluid_synth_write_s16) m_pSynthWriteS16 = nullptr;
    decltype(&fluid_player_seek) m_pPlayerSeek = nullptr;
    decltype(&fluid_player_get_status) m_pPlayerGetStatus = nullptr;
    decltype(&fluid_player_stop) m_pPlayerStop = nullptr;
    decltype(&delete_fluid_player) m_pDeletePlayer = nullptr;
    decltype(&fluid_synth_system_reset) m_pSynthSystemReset = nullptr;
};
bool BindFluid(CLazyLibrary& library, CFluidApi& api) {
    return library.Bind(api.m_pSetLogFunction, "fluid_set_log_function") &&
           library.Bind(api.m_pNewSettings, "new_fluid_settings") &&
           library.Bind(api.m_pSettingsSetnum, "fluid_settings_setnum") &&
           library.Bind(api.m_pSettingsSetstr, "fluid_settings_setstr") &&
           library.Bind(api.m_pNewSynth, "new_fluid_synth") &&
           library.Bind(api.m_pSynthSfload, "fluid_synth_sfload") &&
           library.Bind(api.m_pDeleteSynth, "delete_fluid_synth") &&
           library.Bind(api.m_pDeleteSettings, "delete_fluid_settings") &&
           library.Bind(api.m_pNewPlayer, "new_fluid_player") &&
           library.Bind(api.m_pPlayerAddMem, "fluid_player_add_mem") &&
           library.Bind(api.m_pPlayerPlay, "fluid_player_play") &&
           library.Bind(api.m_pSynthWriteS16, "fluid_synth_write_s16") &&
           library.Bind(api.m_pPlayerSeek, "fluid_player_seek") &&
           library.Bind(api.m_pPlayerGetStatus, "fluid_player_get_status") &&
           library.Bind(api.m_pPlayerStop, "fluid_player_stop") &&
           library.Bind(api.m_pDeletePlayer, "delete_fluid_player") &&
           library.Bind(api.m_pSynthSystemReset, "fluid_synth_system_reset");
}
CLazyApi<CFluidApi> g_fluid(TESS_FLUIDSYNTH_SONAME, BindFluid);

// Null when the library or one of its functions is missing.
const CFluidApi* Fluid() { return g_fluid.Get(); }

class CSequencer;

// The synthesizer, its one port and the renderer. Lock order: the media devices' lock, then
// this one; the renderer calls out (sink, finished) without it.
class CEngine {
public:
    std::mutex m_lock;
    std::condition_variable m_wake;
    fluid_settings_t* m_pSettings = nullptr;
    fluid_synth_t* m_pSynth = nullptr;
    CSequencer* m_pPort = nullptr;  // the device that holds the port
    bool m_bQuit = false;
    std::thread m_thread;

    ~CEngine() { Exit(true); }

    // With the lock held.
    bool EnsureSynth();
    void EnsureRenderer();
    void Render();
    // Ends the renderer; the synthesizer, slow to load, stays until the process ends.
    void Exit(bool bRelease);
};

CEngine g_engine;

class CSequencer : public CMediaDriver {
public:
    CSequencer(std::vector<uint8_t> bytes, CMidiTiming timing, std::function<void()> fnFinished)
        : m_bytes(std::move(bytes)),
          m_timing(std::move(timing)),
          m_fnFinished(std::move(fnFinished)) {}
    ~CSequencer() override {
        std::lock_guard guard(g_engine.m_lock);
        EndPlayer();
        if (g_engine.m_pPort == this) g_engine.m_pPort = nullptr;
    }

    uint32_t Play(std::optional<uint32_t> from, std::optional<uint32_t> to) override {
        std::lock_guard guard(g_engine.m_lock);
        if (g_engine.m_pPort != this || !g_engine.m_pSynth) return MCIERR_SEQ_PORT_MISCERROR;
        double dLength = m_timing.LengthMs();
        if ((from && *from > dLength) || (to && *to > dLength) || (from && to && *to < *from))
            return MCIERR_OUTOFRANGE;
        // Played out, it starts again from the beginning.
        double dFrom = from ? *from : (m_dPosMs >= dLength ? 0.0 : m_dPosMs);
        EndPlayer();
        m_pPlayer = Fluid()->m_pNewPlayer(g_engine.m_pSynth);
        if (!m_pPlayer) return MCIERR_OUT_OF_MEMORY;
        if (Fluid()->m_pPlayerAddMem(m_pPlayer, m_bytes.data(), m_bytes.size()) != FLUID_OK ||
            Fluid()->m_pPlayerPlay(m_pPlayer) != FLUID_OK) {
            EndPlayer();
            return MCIERR_INVALID_FILE;
        }
        // The player reads the file at its first callback; a seek before that is not kept.
        m_nSeekTick = dFrom > 0 ? int(std::min<uint64_t>(m_timing.MsToTick(dFrom), INT32_MAX)) : -1;
        m_dPosMs = dFrom;
        m_dToMs = to ? double(*to) : dLength;
        m_bPlaying = true;
        g_engine.EnsureRenderer();
        g_engine.m_wake.notify_all();
        return 0;
    }
    uint32_t Stop() override {
        std::lock_guard guard(g_engine.m_lock);
        EndPlayer();
        return 0;
    }
    uint32_t SetTimeFormat(uint32_t nFormat) override {
        return nFormat == kMediaFormatMs ? 0 : MCIERR_BAD_TIME_FORMAT;
    }
    uint32_t Status(EMediaStatus item, uint32_t& nValue) override {
        std::lock_guard guard(g_engine.m_lock);
        switch (item) {
            case EMediaStatus::Mode:
                nValue = m_bPlaying ? kMediaModePlaying : kMediaModeStopped;
                return 0;
            case EMediaStatus::Length:
                nValue = m_timing.LengthMs();
                return 0;
            case EMediaStatus::Position:
                nValue = uint32_t(std::lround(std::min<double>(m_dPosMs, m_timing.LengthMs())));
                return 0;
            case EMediaStatus::Tracks:
                nValue = 1;
                return 0;
            case EMediaStatus::Port:
                nValue = kMidiMapperPort;
                return 0;
        }
        return MCIERR_UNSUPPORTED_FUNCTION;
    }

    // With the engine's lock held: renders one block when playing; answers whether it did and,
    // in fnFinished, whom to tell that the play has ended.
    bool RenderBlock(std::vector<int16_t>& block, std::function<void()>& fnFinished) {
        if (!m_bPlaying) return false;
        block.assign(size_t(kBlockFrames) * 2, 0);
        if (m_nSeekTick >= 0) {
            // One synthesizer step loads the file; what it renders is dropped.
            Fluid()->m_pSynthWriteS16(g_engine.m_pSynth, kSynthStep, block.data(), 0, 2,
                                      block.data(), 1, 2);
            Fluid()->m_pPlayerSeek(m_pPlayer, m_nSeekTick);
            m_nSeekTick = -1;
        }
        Fluid()->m_pSynthWriteS16(g_engine.m_pSynth, int(kBlockFrames), block.data(), 0, 2,
                                  block.data(), 1, 2);
        m_dPosMs += kBlockMs;
        if (Fluid()->m_pPlayerGetStatus(m_pPlayer) == FLUID_PLAYER_DONE || m_dPosMs >= m_dToMs) {
            m_dPosMs = std::max(m_dPosMs, m_dToMs);
            EndPlayer();
            fnFinished = m_fnFinished;
        }
        return true;
    }

private:
    // With the engine's lock held: stops the player and what it left sounding.
    void EndPlayer() {
        m_bPlaying = false;
        if (!m_pPlayer) return;
        Fluid()->m_pPlayerStop(m_pPlayer);
        Fluid()->m_pDeletePlayer(m_pPlayer);
        m_pPlayer = nullptr;
        if (g_engine.m_pSynth) Fluid()->m_pSynthSystemReset(g_engine.m_pSynth);
    }

    std::vector<uint8_t> m_bytes;
    CMidiTiming m_timing;
    std::function<void()> m_fnFinished;
    // Guarded by the engine's lock.
    fluid_player_t* m_pPlayer = nullptr;
    bool m_bPlaying = false;
    double m_dPosMs = 0;
    double m_dToMs = 0;
    int m_nSeekTick = -1;  // where the next block starts, once the file is loaded
};

bool CEngine::EnsureSynth() {
    if (m_pSynth) return true;
    const char* pszFont = nullptr;
    std::error_code ec;
    for (const char* pszCandidate : kSoundFonts)
        if (!pszFont && fs::is_regular_file(pszCandidate, ec)) pszFont = pszCandidate;
    if (!pszFont || !Fluid()) return false;
    // The synthesizer reports through our error numbers, never on the terminal.
    for (int nLevel = FLUID_PANIC; nLevel <= FLUID_DBG; ++nLevel)
        Fluid()->m_pSetLogFunction(nLevel, Silent, nullptr);
    m_pSettings = Fluid()->m_pNewSettings();
    if (!m_pSettings) return false;
    Fluid()->m_pSettingsSetnum(m_pSettings, "synth.sample-rate", kSampleRate);
    // The player keeps time by the samples rendered, not by a timer of its own.
    Fluid()->m_pSettingsSetstr(m_pSettings, "player.timing-source", "sample");
    m_pSynth = Fluid()->m_pNewSynth(m_pSettings);
    if (m_pSynth && Fluid()->m_pSynthSfload(m_pSynth, pszFont, 1) != FLUID_FAILED) return true;
    if (m_pSynth) Fluid()->m_pDeleteSynth(m_pSynth);
    Fluid()->m_pDeleteSettings(m_pSettings);
    m_pSynth = nullptr;
    m_pSettings = nullptr;
    return false;
}

void CEngine::EnsureRenderer() {
    if (m_thread.joinable()) return;
    m_bQuit = false;
    m_thread = std::thread([this] { Render(); });
}

// Renders the device on the port block by block at the file's pace into the sink; without a
// sound output the sink discards the blocks, so a play always runs to its end.
void CEngine::Render() {
    CThreadGuard guard;
    std::unique_ptr<CSampleSink> pSink = NewSink();
    std::vector<int16_t> block;
    std::unique_lock lock(m_lock);
    Clock::time_point due = Clock::now();
    while (!m_bQuit) {
        std::function<void()> fnFinished;
        if (!m_pPort || !m_pPort->RenderBlock(block, fnFinished)) {
            m_wake.wait(lock);
            due = Clock::now();
            continue;
        }
        lock.unlock();
        pSink->Write(block);
        if (fnFinished) fnFinished();
        due += kBlockTime;
        // After a long stall the pace starts afresh instead of catching up in a burst.
        if (Clock::now() > due + 10 * kBlockTime) due = Clock::now();
        std::this_thread::sleep_until(due - kLead);
        lock.lock();
    }
}

void CEngine::Exit(bool bRelease) {
    std::thread thread;
    {
        std::lock_guard guard(m_lock);
        m_bQuit = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard guard(m_lock);
    if (!bRelease || m_pPort) return;  // a device still open keeps the synthesizer
    if (m_pSynth) Fluid()->m_pDeleteSynth(m_pSynth);
    if (m_pSettings) Fluid()->m_pDeleteSettings(m_pSettings);
    m_pSynth = nullptr;
    m_pSettings = nullptr;
}

uint32_t ReadElement(const fs::path& element, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (element.empty()) return MCIERR_FILENAME_REQUIRED;
    if (!fs::is_regular_file(element, ec)) return MCIERR_FILE_NOT_FOUND;
    std::ifstream in(element, std::ios::binary);
    if (!in) return MCIERR_FILE_NOT_FOUND;
    bytes.resize(size_t(kMaxMidiFile) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), kMaxMidiFile + 1);
    if (in.bad()) return MCIERR_FILE_READ;
    std::streamsize nRead = in.gcount();
    if (nRead > kMaxMidiFile) return MCIERR_INVALID_FILE;
    bytes.resize(size_t(nRead));
    return 0;
}

}  // namespace

SampleSinkFactory SetMediaSampleSink(SampleSinkFactory fnFactory) {
    std::lock_guard guard(g_sinkLock);
    SampleSinkFactory fnPrevious = std::move(g_fnSink);
    g_fnSink = std::move(fnFactory);
    return fnPrevious;
}

MediaDriverFactory SequencerDriver() {
    return [](const fs::path& element, std::function<void()> fnFinished,
              std::unique_ptr<CMediaDriver>& pDriver) -> uint32_t {
        std::vector<uint8_t> bytes;
        if (uint32_t nError = ReadElement(element, bytes)) return nError;
        std::optional<CMidiTiming> timing = ReadMidiTiming(bytes);
        if (!timing) return MCIERR_INVALID_FILE;
        auto pSequencer = std::make_unique<CSequencer>(std::move(bytes), std::move(*timing),
                                                       std::move(fnFinished));
        std::lock_guard guard(g_engine.m_lock);
        if (g_engine.m_pPort) return MCIERR_SEQ_PORT_INUSE;
        if (!g_engine.EnsureSynth()) return MCIERR_SEQ_NOMIDIPRESENT;
        g_engine.m_pPort = pSequencer.get();
        pDriver = std::move(pSequencer);
        return 0;
    };
}

bool SequencerAvailable() {
    std::error_code ec;
    bool bFont = false;
    for (const char* pszCandidate : kSoundFonts)
        bFont = bFont || fs::is_regular_file(pszCandidate, ec);
    return bFont && Fluid();
}

void SequencerExit() { g_engine.Exit(false); }

}  // namespace platform
