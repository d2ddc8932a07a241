#include "platform/media/VoiceDsp.h"

#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

struct CSpeexDspApi {
    decltype(&::speex_preprocess_state_init) m_pPreInit = nullptr;
    decltype(&::speex_preprocess_state_destroy) m_pPreDestroy = nullptr;
    decltype(&::speex_preprocess_ctl) m_pPreCtl = nullptr;
    decltype(&::speex_preprocess_run) m_pPreRun = nullptr;
    decltype(&::speex_resampler_init) m_pResInit = nullptr;
    decltype(&::speex_resampler_destroy) m_pResDestroy = nullptr;
    decltype(&::speex_resampler_process_int) m_pResProcess = nullptr;
    decltype(&::speex_resampler_skip_zeros) m_pResSkipZeros = nullptr;
};

bool BindSpeexDsp(CLazyLibrary& library, CSpeexDspApi& api) {
    return library.Bind(api.m_pPreInit, "speex_preprocess_state_init") &&
           library.Bind(api.m_pPreDestroy, "speex_preprocess_state_destroy") &&
           library.Bind(api.m_pPreCtl, "speex_preprocess_ctl") &&
           library.Bind(api.m_pPreRun, "speex_preprocess_run") &&
           library.Bind(api.m_pResInit, "speex_resampler_init") &&
           library.Bind(api.m_pResDestroy, "speex_resampler_destroy") &&
           library.Bind(api.m_pResProcess, "speex_resampler_process_int") &&
           library.Bind(api.m_pResSkipZeros, "speex_resampler_skip_zeros");
}
CLazyApi<CSpeexDspApi> g_dsp(TESS_SPEEXDSP_SONAME, BindSpeexDsp);

const CSpeexDspApi& Dsp() { return g_dsp.Bound(); }

// Speech level the gain aims at, and how far it may lift a quiet talker.
constexpr float kAgcLevel = 12000.0f;
constexpr int32_t kAgcMaxGainDb = 24;
// Speech probabilities in percent that start voice and keep it going.
constexpr int32_t kVoiceProbStart = 35;
constexpr int32_t kVoiceProbContinue = 20;

}  // namespace

bool VoiceDspAvailable() { return g_dsp.Get() != nullptr; }

struct CVoicePreprocessor::CState {
    SpeexPreprocessState* pState = nullptr;
    bool bDetect = false;
    bool bWasVoice = false;
    ~CState() {
        if (pState) Dsp().m_pPreDestroy(pState);
    }
};

CVoicePreprocessor::CVoicePreprocessor(std::unique_ptr<CState> pState)
    : m_pState(std::move(pState)) {}
CVoicePreprocessor::~CVoicePreprocessor() = default;

std::unique_ptr<CVoicePreprocessor> CVoicePreprocessor::Create(bool bAutoGain, bool bDetectVoice) {
    if (!g_dsp.Get()) return nullptr;
    auto pState = std::make_unique<CState>();
    pState->pState = Dsp().m_pPreInit(int(kVoiceFrameSamples), int(kVoiceRate));
    if (!pState->pState) return nullptr;
    pState->bDetect = bDetectVoice;
    // Noise suppression would colour what the user says; only the two asked-for stages run.
    int nOff = 0;
    Dsp().m_pPreCtl(pState->pState, SPEEX_PREPROCESS_SET_DENOISE, &nOff);
    Dsp().m_pPreCtl(pState->pState, SPEEX_PREPROCESS_SET_DEREVERB, &nOff);
    int nAgc = bAutoGain ? 1 : 0;
    Dsp().m_pPreCtl(pState->pState, SPEEX_PREPROCESS_SET_AGC, &nAgc);
    if (bAutoGain) {
        float fLevel = kAgcLevel;
        Dsp().m_pPreCtl(pState->pState, SPEEX_PREPROCESS_SET_AGC_LEVEL, &fLevel);
        int32_t nMaxGain = kAgcMaxGainDb;
        Dsp().m_pPreCtl(pState->pState, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &nMaxGain);
    }
    return std::unique_ptr<CVoicePreprocessor>(new CVoicePreprocessor(std::move(pState)));
}

// The library's own switch for detection only prints a warning and then does the same with its
// speech probability; the decision is made here from that probability instead.
bool CVoicePreprocessor::Run(CVoiceFrame frame) {
    Dsp().m_pPreRun(m_pState->pState, frame.data());
    if (!m_pState->bDetect) return true;
    int32_t nProb = 0;
    Dsp().m_pPreCtl(m_pState->pState, SPEEX_PREPROCESS_GET_PROB, &nProb);
    m_pState->bWasVoice =
        nProb > kVoiceProbStart || (m_pState->bWasVoice && nProb > kVoiceProbContinue);
    return m_pState->bWasVoice;
}

struct CVoiceResampler::CState {
    SpeexResamplerState* pState = nullptr;
    uint32_t nInRate = 0;
    uint32_t nOutRate = 0;
    ~CState() {
        if (pState) Dsp().m_pResDestroy(pState);
    }
};

CVoiceResampler::CVoiceResampler(std::unique_ptr<CState> pState) : m_pState(std::move(pState)) {}
CVoiceResampler::~CVoiceResampler() = default;

std::unique_ptr<CVoiceResampler> CVoiceResampler::Create(uint32_t nInRate, uint32_t nOutRate) {
    if (!g_dsp.Get() || !nInRate || !nOutRate) return nullptr;
    auto pState = std::make_unique<CState>();
    int nError = 0;
    pState->pState = Dsp().m_pResInit(1, nInRate, nOutRate, SPEEX_RESAMPLER_QUALITY_VOIP, &nError);
    if (!pState->pState) return nullptr;
    pState->nInRate = nInRate;
    pState->nOutRate = nOutRate;
    // The filter's delay would otherwise open every capture with a few samples of silence.
    Dsp().m_pResSkipZeros(pState->pState);
    return std::unique_ptr<CVoiceResampler>(new CVoiceResampler(std::move(pState)));
}

void CVoiceResampler::Process(std::span<const int16_t> in, std::vector<int16_t>& out) {
    while (!in.empty()) {
        const size_t nAt = out.size();
        // Room for the longest output of this input and a little more for the filter.
        const size_t nRoom =
            size_t(uint64_t(in.size()) * m_pState->nOutRate / m_pState->nInRate) + 64;
        out.resize(nAt + nRoom);
        spx_uint32_t nIn = spx_uint32_t(in.size());
        spx_uint32_t nOut = spx_uint32_t(nRoom);
        Dsp().m_pResProcess(m_pState->pState, 0, in.data(), &nIn, out.data() + nAt, &nOut);
        out.resize(nAt + nOut);
        if (nIn == 0) break;  // nothing taken: never spin
        in = in.subspan(nIn);
    }
}

}  // namespace platform
