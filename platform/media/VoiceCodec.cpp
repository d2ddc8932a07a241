/*
 * Wraps the Opus library, reached at run time through a table of function pointers, as an encoder
 * and a decoder object for 20 ms mono frames. Both Create functions ask g_opus.Get() for the
 * library first; the later calls go through Opus() and rely on that check having passed. Errors
 * from Opus are handed back untranslated beside the kVoice numbers. Encoder and decoder carry
 * history from frame to frame, so the frames of one stream belong in one object, in order.
 */
#include "platform/media/VoiceCodec.h"

#include <opus/opus.h>

#include <algorithm>

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// decltype takes the signatures from opus.h without calling or linking the functions, so a changed
// prototype shows at compile time.
struct COpusApi {
    decltype(&::opus_encoder_create) m_pEncoderCreate = nullptr;
    decltype(&::opus_encoder_destroy) m_pEncoderDestroy = nullptr;
    decltype(&::opus_encoder_ctl) m_pEncoderCtl = nullptr;
    decltype(&::opus_encode) m_pEncode = nullptr;
    decltype(&::opus_decoder_create) m_pDecoderCreate = nullptr;
    decltype(&::opus_decoder_destroy) m_pDecoderDestroy = nullptr;
    decltype(&::opus_decode) m_pDecode = nullptr;
    decltype(&::opus_packet_get_nb_samples) m_pPacketSamples = nullptr;
};

// The chain stops at the first name that fails to bind, and one failure makes the whole result
// false: a partly filled table never counts as success.
bool BindOpus(CLazyLibrary& library, COpusApi& api) {
    return library.Bind(api.m_pEncoderCreate, "opus_encoder_create") &&
           library.Bind(api.m_pEncoderDestroy, "opus_encoder_destroy") &&
           library.Bind(api.m_pEncoderCtl, "opus_encoder_ctl") &&
           library.Bind(api.m_pEncode, "opus_encode") &&
           library.Bind(api.m_pDecoderCreate, "opus_decoder_create") &&
           library.Bind(api.m_pDecoderDestroy, "opus_decoder_destroy") &&
           library.Bind(api.m_pDecode, "opus_decode") &&
           library.Bind(api.m_pPacketSamples, "opus_packet_get_nb_samples");
}
CLazyApi<COpusApi> g_opus(TESS_OPUS_SONAME, BindOpus);

const COpusApi& Opus() { return g_opus.Bound(); }

}  // namespace

bool VoiceCodecAvailable() { return g_opus.Get() != nullptr; }

// Owns the Opus encoder. The pointer may still be null when creation failed, hence the test before
// destroying.
struct CVoiceEncoder::CState {
    OpusEncoder* pEncoder = nullptr;
    ~CState() {
        if (pEncoder) Opus().m_pEncoderDestroy(pEncoder);
    }
};

CVoiceEncoder::CVoiceEncoder(std::unique_ptr<CState> pState, int nBitrate)
    : m_pState(std::move(pState)), m_nBitrate(nBitrate) {}
CVoiceEncoder::~CVoiceEncoder() = default;

// pEncoder is emptied first and filled only on success, so after any error number the caller holds
// null, not an earlier encoder.
int CVoiceEncoder::Create(int nBitrate, std::unique_ptr<CVoiceEncoder>& pEncoder) {
    pEncoder.reset();
    if (!g_opus.Get()) return kVoiceNoLibrary;
    auto pState = std::make_unique<CState>();
    int nError = OPUS_OK;
    pState->pEncoder =
        Opus().m_pEncoderCreate(int32_t(kVoiceRate), 1, OPUS_APPLICATION_VOIP, &nError);
    if (nError != OPUS_OK) return nError;
    // Lost frames are concealed by the receiver; the encoder plans for a few in a hundred.
    Opus().m_pEncoderCtl(pState->pEncoder, OPUS_SET_PACKET_LOSS_PERC(5));
    // The 0 is a placeholder; SetBitrate stores the real rate once Opus has accepted it. A refused
    // rate drops the new encoder again.
    pEncoder.reset(new CVoiceEncoder(std::move(pState), 0));
    const int nResult = pEncoder->SetBitrate(nBitrate);
    if (nResult != kVoiceOk) pEncoder.reset();
    return nResult;
}

// On an error the remembered rate stays, so Bitrate() keeps naming the last one accepted.
int CVoiceEncoder::SetBitrate(int nBitrate) {
    const int nError = Opus().m_pEncoderCtl(m_pState->pEncoder, OPUS_SET_BITRATE(nBitrate));
    if (nError == OPUS_OK) m_nBitrate = nBitrate;
    return nError;
}

// The packet is first widened to 1275 bytes as room for Opus, then cut to the bytes written. After
// an error it is empty, which Decode would take for a lost frame, so the result has to be checked
// before sending.
int CVoiceEncoder::Encode(CVoiceFrameIn frame, std::vector<uint8_t>& packet) {
    packet.resize(kVoiceMaxPacket);
    const int nBytes = Opus().m_pEncode(m_pState->pEncoder, frame.data(), int(frame.size()),
                                        packet.data(), int32_t(packet.size()));
    if (nBytes < 0) {
        packet.clear();
        return nBytes;
    }
    packet.resize(size_t(nBytes));
    return kVoiceOk;
}

struct CVoiceDecoder::CState {
    OpusDecoder* pDecoder = nullptr;
    ~CState() {
        if (pDecoder) Opus().m_pDecoderDestroy(pDecoder);
    }
};

CVoiceDecoder::CVoiceDecoder(std::unique_ptr<CState> pState) : m_pState(std::move(pState)) {}
CVoiceDecoder::~CVoiceDecoder() = default;

int CVoiceDecoder::Create(std::unique_ptr<CVoiceDecoder>& pDecoder) {
    pDecoder.reset();
    if (!g_opus.Get()) return kVoiceNoLibrary;
    auto pState = std::make_unique<CState>();
    int nError = OPUS_OK;
    pState->pDecoder = Opus().m_pDecoderCreate(int32_t(kVoiceRate), 1, &nError);
    if (nError != OPUS_OK) return nError;
    pDecoder.reset(new CVoiceDecoder(std::move(pState)));
    return kVoiceOk;
}

int CVoiceDecoder::Decode(std::span<const uint8_t> packet, CVoiceFrame frame) {
    // Silence goes in first, so the early returns below leave no old samples in the frame.
    std::fill(frame.begin(), frame.end(), int16_t(0));
    // Refused packets return before the decoder sees them, which leaves its history untouched. A
    // 40 ms packet, for example, counts 1920 samples instead of 960; a malformed one gives a
    // negative count and fails the same comparison.
    if (packet.size() > kVoiceMaxPacket) return kVoiceInvalidPacket;
    // A packet of several frames or of another length would write past one frame's samples or
    // shift the timing of every later one.
    if (!packet.empty() && Opus().m_pPacketSamples(packet.data(), int32_t(packet.size()),
                                                   int32_t(kVoiceRate)) != int(kVoiceFrameSamples))
        return kVoiceInvalidPacket;
    // A null pointer with length 0 asks Opus to conceal one frame of 960 samples. The last
    // argument, 0, leaves forward error correction unused.
    const int nSamples =
        Opus().m_pDecode(m_pState->pDecoder, packet.empty() ? nullptr : packet.data(),
                         int32_t(packet.size()), frame.data(), int(frame.size()), 0);
    if (nSamples < 0) {
        // The decoder may have written part of the frame before it failed.
        std::fill(frame.begin(), frame.end(), int16_t(0));
        return nSamples;
    }
    return kVoiceOk;
}

}  // namespace platform
