#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The frames of one talker between the network and the decoder: put back into their order,
// held for a few frames so that late ones still make it, and handed out one per 20 ms.
class CVoiceJitterBuffer {
public:
    // Frames ahead of the next one to play that are still taken: a second of speech.
    static constexpr int32_t kWindow = 50;

    enum class EPush { Accepted, Late, Duplicate, OutOfWindow };
    enum class EPop {
        Frame,  // payload holds the next frame
        Lost,   // the next frame is missing: conceal it
        Idle,   // nothing to play
    };

    explicit CVoiceJitterBuffer(int nDepth) : m_nDepth(nDepth < 1 ? 1 : nDepth) {}

    // Sequence numbers count up by one per frame and wrap around.
    EPush Push(uint32_t nSeq, std::vector<uint8_t> payload);
    // What plays in the next 20 ms; nSeq is the frame's number for Frame and Lost.
    EPop Pop(std::vector<uint8_t>& payload, uint32_t& nSeq);
    void SetDepth(int nDepth) { m_nDepth = nDepth < 1 ? 1 : nDepth; }
    int Depth() const { return m_nDepth; }
    size_t Buffered() const { return m_frames.size(); }
    bool Playing() const { return m_bPlaying; }

private:
    // Serial order of wrapping numbers.
    static int32_t Distance(uint32_t nFrom, uint32_t nTo) { return int32_t(nTo - nFrom); }

    struct CBySerial {
        bool operator()(uint32_t a, uint32_t b) const { return Distance(a, b) > 0; }
    };

    int m_nDepth;
    std::map<uint32_t, std::vector<uint8_t>, CBySerial> m_frames;
    bool m_bPlaying = false;
    bool m_bStarted = false;  // m_nNext is known
    uint32_t m_nNext = 0;
    int m_nWaited = 0;   // ticks spent filling before playing
    int m_nMissing = 0;  // ticks concealed in a row with nothing buffered
};
