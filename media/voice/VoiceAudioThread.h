#pragma once

#include <functional>
#include <thread>

#include "media/voice/VoiceAudioClient.h"

// Runs a client's chain in real time on a thread of its own: every 20 ms a captured frame goes
// out through fnSend when the chain lets it through, and the next 20 ms of what is heard goes to
// the playback. The clock keeps the pace (a generated input delivers at once; a device's
// samples are waited for inside the capture).
class CVoiceAudioThread {
public:
    using SendFn = std::function<void(const CVoicePacket& packet)>;

    // The client must outlive the thread; fnSend runs on the thread.
    CVoiceAudioThread(CVoiceAudioClient& client, SendFn fnSend);
    ~CVoiceAudioThread();
    CVoiceAudioThread(const CVoiceAudioThread&) = delete;
    CVoiceAudioThread& operator=(const CVoiceAudioThread&) = delete;

    // Ends the thread after the frame in hand; safe twice.
    void Stop();

private:
    void Run(std::stop_token stop);

    CVoiceAudioClient& m_client;
    SendFn m_fnSend;
    std::jthread m_thread;
};
