/*
 * Drives a voice chain from a single loop: each turn captures and sends, plays, then waits for an
 * absolute due time, so the time the work takes does not add up as drift.
 */
#include "media/voice/VoiceAudioThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr auto kFrameTime = std::chrono::milliseconds(20);

}  // namespace

CVoiceAudioThread::CVoiceAudioThread(CVoiceAudioClient& client, SendFn fnSend)
    : m_client(client), m_fnSend(std::move(fnSend)) {
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CVoiceAudioThread::~CVoiceAudioThread() { Stop(); }

void CVoiceAudioThread::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
}

void CVoiceAudioThread::Run(std::stop_token stop) {
    std::mutex waitLock;
    std::condition_variable_any wake;
    auto due = std::chrono::steady_clock::now();
    CVoicePacket packet;
    while (!stop.stop_requested()) {
        if (m_client.CanCapture() && m_client.CaptureFrame(packet) && m_fnSend) m_fnSend(packet);
        m_client.PlayFrame();
        due += kFrameTime;
        const auto now = std::chrono::steady_clock::now();
        // After a long stall the pace starts again from now instead of rushing to catch up.
        if (now - due > 10 * kFrameTime) due = now;
        std::unique_lock lock(waitLock);
        // The predicate is constantly false, so a spurious wake-up does not end the wait; the due
        // time or a stop request does, which lets Stop return early.
        wake.wait_until(lock, stop, due, [] { return false; });
    }
}
