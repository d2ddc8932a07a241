#pragma once

// The voice host and the voice client on the program's own datagram protocol (VoiceProtocol.h),
// each with a network thread of its own. The host keeps a group per space, admits players into
// them and sets their transmit targets by their talk messages; the client finds the host by
// probing, says hello, and carries the audio chain's frames.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/voice/VoiceAudioClient.h"
#include "media/voice/VoiceAudioThread.h"
#include "media/voice/VoiceConfig.h"
#include "media/voice/VoiceLink.h"
#include "media/voice/VoiceMixer.h"
#include "platform/net/Socket.h"

// Milliseconds of a steady clock; tests pass their own.
using VoiceClockFn = std::function<int64_t()>;
int64_t VoiceSteadyMs();

// A peer datagram not taken, to the network log.
void VoiceLogPeer(const platform::CSockAddr& from, const std::string& strWhy);

struct CVoiceHostSettings {
    uint32_t nBindAddress = platform::kAnyAddress;  // network order
    uint16_t nPort = kVoiceDefaultPort;
    uint32_t nSessionType = kVoiceSessionMixing;
    platform::GUID codec{};
    int nBitrate = 16000;
    VoiceClockFn fnClock;
};

class CVoiceHost {
public:
    // The space (group context) a player of that name at that address belongs to, or null. Runs
    // on a thread of its own, so it may wait for the main thread.
    using AdmitFn =
        std::function<const void*(const std::string& strName, platform::CSockAddr from)>;

    CVoiceHost(CVoiceHostSettings settings, AdmitFn fnAdmit);
    ~CVoiceHost();
    CVoiceHost(const CVoiceHost&) = delete;
    CVoiceHost& operator=(const CVoiceHost&) = delete;

    // Binds the port and starts the network thread: 0, or the socket error number.
    uint32_t Start();
    void Stop();

    // A group named by the space's GUID text with the space as its context; its id (from 1).
    int32_t CreateGroup(const std::string& strName, const void* pContext);
    // False for an unknown group. Its players keep their connection in no group.
    bool DestroyGroup(int32_t nGroup);

    // What the host knows of a player of that name: its group (-1 none) and whether it talks.
    struct CPlayerView {
        uint32_t nId = 0;
        int32_t nGroup = -1;
        bool bTalking = false;
        platform::CSockAddr addr;
        std::string strName;
    };
    std::vector<CPlayerView> Players(const std::string& strName = {});
    uint16_t Port() const { return m_settings.nPort; }

private:
    struct CPlayer {
        uint32_t nId = 0;
        platform::CSockAddr addr;
        std::string strName;
        CVoiceLink link;
        int32_t nGroup = -1;
        bool bTalking = false;
        bool bWelcomed = false;
        // What its talk messages last asked; a new voice player transmits until it asks otherwise.
        bool bWantTalk = true;
        int nGarbage = 0;
        CPlayer(int64_t nNow) : link(nNow) {}
    };
    struct CAdmissions {
        std::mutex lock;
        std::vector<std::pair<uint32_t, const void*>> done;
    };

    void Run(std::stop_token stop);
    void Handle(const CVoiceDatagram& d, const platform::CSockAddr& from, int64_t nNow);
    void Garbage(CPlayer& player, const std::string& strWhy);
    void SendControl(CPlayer& player, CVoiceDatagram message, int64_t nNow);
    void SetTalking(CPlayer& player, bool bTalk, int64_t nNow);
    void RemovePlayer(uint32_t nId, const char* pszWhy);
    CPlayer* FindByAddress(const platform::CSockAddr& addr);
    int64_t Now() const { return m_settings.fnClock ? m_settings.fnClock() : VoiceSteadyMs(); }

    CVoiceHostSettings m_settings;
    AdmitFn m_fnAdmit;
    platform::CSocket m_socket;
    std::unique_ptr<CVoiceMixer> m_pMixer;
    std::mutex m_lock;  // everything below
    std::map<uint32_t, std::unique_ptr<CPlayer>> m_players;
    std::map<int32_t, std::pair<std::string, const void*>> m_groups;
    int32_t m_nNextGroup = 1;
    uint32_t m_nNextPlayer = 1;
    std::shared_ptr<CAdmissions> m_pAdmissions = std::make_shared<CAdmissions>();
    std::jthread m_thread;
};

struct CVoiceClientSettings {
    uint32_t nBindAddress = platform::kAnyAddress;  // network order
    uint32_t nHost = 0;                             // network order
    uint16_t nPort = kVoiceDefaultPort;
    std::string strName;
    int64_t nProbeMs = 500;
    // Push-to-talk: the client asks to be silent as soon as it is welcomed.
    bool bStartSilent = false;
    VoiceClockFn fnClock;
};

class CVoiceClient {
public:
    enum class EState { Probing, Connecting, Connected, Closed };
    struct CEvents {
        // The host answered the probe: false ends the attempt (the audio set-up failed).
        std::function<bool(const CVoiceDatagram& answer)> fnAnswer;
        // Welcomed: the chain to carry (none: no audio); called on the network thread.
        std::function<std::unique_ptr<CVoiceAudioClient>()> fnConnected;
        std::function<void(uint32_t nTargets)> fnTargets;
    };

    CVoiceClient(CVoiceClientSettings settings, CEvents events);
    ~CVoiceClient();
    CVoiceClient(const CVoiceClient&) = delete;
    CVoiceClient& operator=(const CVoiceClient&) = delete;

    // Binds the socket and sends the first probe: 0, or the socket error number of the step
    // that failed (eFailed).
    enum class EStep { None, Socket, Bind, Probe };
    uint32_t Start(EStep& eFailed);
    // Says bye and ends the thread.
    void Close();
    // Queues the talk message: false before the host welcomed this client.
    bool SendTalk(uint32_t nValue);
    void Configure(const VoiceConfig& config);
    // A chain made after the welcome (the audio set-up ran meanwhile): carried from now on;
    // false when connected no more or a chain is carried already.
    bool AttachAudio(std::unique_ptr<CVoiceAudioClient> pAudio);

    EState State();
    uint32_t Probes() const { return m_nProbes; }
    uint32_t PlayerId();
    // Runs the network thread's work once (tests with their own clock drive it).
    void Pump();

private:
    void Run(std::stop_token stop);
    void Handle(const CVoiceDatagram& d, int64_t nNow);
    void SendRaw(const std::vector<uint8_t>& bytes);
    // With the lock held: the chain starts, silent until the host names targets.
    void StartAudio(std::unique_ptr<CVoiceAudioClient> pAudio);
    int64_t Now() const { return m_settings.fnClock ? m_settings.fnClock() : VoiceSteadyMs(); }

    CVoiceClientSettings m_settings;
    CEvents m_events;
    platform::CSocket m_socket;
    std::mutex m_lock;  // the state, the link and the sends
    EState m_eState = EState::Probing;
    std::atomic<uint32_t> m_nProbes = 0;
    int64_t m_nLastProbe = 0;
    CVoiceLink m_link{0};
    uint32_t m_nPlayer = 0;
    std::unique_ptr<CVoiceAudioClient> m_pAudio;
    std::unique_ptr<CVoiceAudioThread> m_pAudioThread;
    int m_nStreams = 0;
    uint32_t m_nTargets = 0;  // the host's last word: a chain made later transmits by it
    std::jthread m_thread;
};
