/*
 * Carries voice over datagrams between one host and its clients. A client probes until the host
 * answers, says hello and is welcomed; the host meanwhile asks on a separate thread which group
 * the player belongs to, and once it is in one the mixer can route its audio. Control messages go
 * through a CVoiceLink on each side, while probes, answers and audio are sent bare. On both sides
 * one mutex guards the session state: the network thread holds it while handling datagrams but not
 * while waiting for them, and shutdown joins that thread before closing the socket.
 */
#include "media/voice/VoiceSession.h"

#include <chrono>

#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"

namespace {

// A peer that sends this many bad datagrams is dropped.
constexpr int kVoiceGarbageLimit = 16;
constexpr int kVoiceMaxStreams = 64;

// Serves probes, answers and audio, which are sent once and not tracked. Control messages get
// their bytes from CVoiceLink::Send instead, because they are numbered and acknowledged.
std::vector<uint8_t> Bytes(const CVoiceDatagram& d) { return VoiceWrite(d); }

}  // namespace

// A steady clock does not jump when the system time is set, so the timeouts and the mixer tick can
// rely on it. Its starting point is arbitrary: only differences between two values mean anything.
int64_t VoiceSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns void so that a handler can log and leave in one statement. Without a network log file
// the message is dropped.
void VoiceLogPeer(const platform::CSockAddr& from, const std::string& strWhy) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile())
        pLog->WriteF("W Voice datagram from %s:%u dropped: %s\n",
                     platform::AddressToDotted(from.nAddress).c_str(), unsigned(from.nPort),
                     strWhy.c_str());
}

// ---- host ----

CVoiceHost::CVoiceHost(CVoiceHostSettings settings, AdmitFn fnAdmit)
    : m_settings(std::move(settings)), m_fnAdmit(std::move(fnAdmit)) {}

CVoiceHost::~CVoiceHost() { Stop(); }

uint32_t CVoiceHost::Start() {
    m_socket = platform::CSocket(platform::ESocketType::Datagram);
    if (!m_socket.IsValid()) return platform::LastSocketError();
    if (!m_socket.Bind(m_settings.nBindAddress, m_settings.nPort)) {
        // The error is read before Close, which could overwrite it. A zero is replaced below
        // because the caller takes 0 as success.
        const uint32_t nError = platform::LastSocketError();
        m_socket.Close();
        return nError ? nError : platform::kSockInvalid;
    }
    // Run uses the mixer without a null check, so it has to exist before the thread starts.
    m_pMixer = std::make_unique<CVoiceMixer>(m_settings.nSessionType, m_settings.nBitrate);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return 0;
}

void CVoiceHost::Stop() {
    // The join comes before the lock: Run takes m_lock on every turn, so joining while holding it
    // would deadlock.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    std::lock_guard guard(m_lock);
    if (m_socket.IsValid()) {
        // Each bye goes out once, since the thread that would repeat it has ended. A client that
        // misses it notices the host's silence instead.
        CVoiceDatagram bye;
        bye.control = EVoiceControl::Bye;
        const int64_t nNow = Now();
        for (auto& [nId, pPlayer] : m_players) {
            const std::vector<uint8_t> bytes = pPlayer->link.Send(bye, nNow);
            m_socket.SendTo(bytes.data(), bytes.size(), pPlayer->addr.nAddress,
                            pPlayer->addr.nPort);
        }
    }
    m_players.clear();
    m_socket.Close();
}

int32_t CVoiceHost::CreateGroup(const std::string& strName, const void* pContext) {
    std::lock_guard guard(m_lock);
    // Ids count up and are not reused after DestroyGroup, so an old id does not reach a newer
    // group.
    const int32_t nGroup = m_nNextGroup++;
    m_groups[nGroup] = {strName, pContext};
    return nGroup;
}

bool CVoiceHost::DestroyGroup(int32_t nGroup) {
    std::lock_guard guard(m_lock);
    if (!m_groups.erase(nGroup)) return false;
    const int64_t nNow = Now();
    for (auto& [nId, pPlayer] : m_players) {
        if (pPlayer->nGroup != nGroup) continue;
        // Cleared before SetTalking, which then stops the transmission in the mixer and tells the
        // client. What the player last asked for, bWantTalk, stays as it was.
        pPlayer->nGroup = -1;
        if (m_pMixer) m_pMixer->SetGroup(nId, kVoiceNoGroup);
        SetTalking(*pPlayer, false, nNow);
    }
    return true;
}

// Returns copies made under the lock, so the caller may keep them while players come and go. Names
// need not be unique: one name can yield several views.
std::vector<CVoiceHost::CPlayerView> CVoiceHost::Players(const std::string& strName) {
    std::lock_guard guard(m_lock);
    std::vector<CPlayerView> views;
    for (auto& [nId, pPlayer] : m_players)
        if (strName.empty() || pPlayer->strName == strName)
            views.push_back(
                {nId, pPlayer->nGroup, pPlayer->bTalking, pPlayer->addr, pPlayer->strName});
    return views;
}

// A peer is known by its source address, not by an id it states. The pointer lasts only until the
// player is removed, so it must be used under m_lock.
CVoiceHost::CPlayer* CVoiceHost::FindByAddress(const platform::CSockAddr& addr) {
    for (auto& [nId, pPlayer] : m_players)
        if (pPlayer->addr == addr) return pPlayer.get();
    return nullptr;
}

void CVoiceHost::SendControl(CPlayer& player, CVoiceDatagram message, int64_t nNow) {
    const std::vector<uint8_t> bytes = player.link.Send(std::move(message), nNow);
    m_socket.SendTo(bytes.data(), bytes.size(), player.addr.nAddress, player.addr.nPort);
}

// Keeps three things in step: the mixer's target, bTalking and the client's own transmit switch. A
// player in group 3 who wants to talk gets mixer target 3 and a Targets message of 1; the same
// wish with nGroup -1 gives kVoiceNoGroup and 0. The message is sent even when nothing changed.
void CVoiceHost::SetTalking(CPlayer& player, bool bTalk, int64_t nNow) {
    // Only a player in a group can transmit, and only to its own group.
    bTalk = bTalk && player.nGroup >= 0;
    if (m_pMixer) m_pMixer->SetTarget(player.nId, bTalk ? uint32_t(player.nGroup) : kVoiceNoGroup);
    player.bTalking = bTalk;
    CVoiceDatagram targets;
    targets.control = EVoiceControl::Targets;
    targets.nValue = bTalk ? 1 : 0;
    SendControl(player, targets, nNow);
}

// Destroys the CPlayer, so a pointer or reference to it is dead afterwards. An unknown id is
// ignored.
void CVoiceHost::RemovePlayer(uint32_t nId, const char* pszWhy) {
    auto it = m_players.find(nId);
    if (it == m_players.end()) return;
    VoiceLogPeer(it->second->addr, pszWhy);
    if (m_pMixer) m_pMixer->RemovePlayer(nId);
    m_players.erase(it);
}

// Bad datagrams are counted over the player's whole stay, not in a row, and the 16th removes it.
// The reference may be dead on return, so callers must not touch the player again.
void CVoiceHost::Garbage(CPlayer& player, const std::string& strWhy) {
    VoiceLogPeer(player.addr, strWhy);
    if (++player.nGarbage >= kVoiceGarbageLimit) RemovePlayer(player.nId, "too many bad datagrams");
}

// Runs under m_lock, taken by Run. The first switch settles what does not pass through the link;
// only Control goes on to the player's creation, the link and the second switch.
void CVoiceHost::Handle(const CVoiceDatagram& d, const platform::CSockAddr& from, int64_t nNow) {
    CPlayer* pPlayer = FindByAddress(from);
    if (pPlayer) pPlayer->link.Heard(nNow);
    switch (d.type) {
        case EVoiceDatagram::Probe: {
            if (!(d.guid == VoiceApplicationGuid()))
                return VoiceLogPeer(from, "probe of another application");
            // Answering creates no player: the host keeps nothing about a client until its hello.
            CVoiceDatagram answer;
            answer.type = EVoiceDatagram::Answer;
            answer.strName = kVoiceSessionName;
            answer.nSessionType = m_settings.nSessionType;
            answer.guid = m_settings.codec;
            const std::vector<uint8_t> bytes = Bytes(answer);
            m_socket.SendTo(bytes.data(), bytes.size(), from.nAddress, from.nPort);
            return;
        }
        case EVoiceDatagram::Ack:
            if (!pPlayer) return VoiceLogPeer(from, "acknowledgement of no player");
            pPlayer->link.Acknowledged(d.nSeq);
            return;
        case EVoiceDatagram::Audio:
            if (!pPlayer) return VoiceLogPeer(from, "audio frame of no player");
            // The address decides who is speaking and the id in the frame must agree with it, so a
            // frame is not mixed under an id other than its sender's.
            if (d.nPlayer != pPlayer->nId)
                return Garbage(*pPlayer, "audio frame naming another player");
            if (m_pMixer) m_pMixer->Receive(pPlayer->nId, d.nSeq, d.payload);
            return;
        case EVoiceDatagram::Control:
            break;
        default:
            if (pPlayer) return Garbage(*pPlayer, "datagram a host does not take");
            return VoiceLogPeer(from, "datagram a host does not take");
    }

    if (!pPlayer) {
        if (d.control != EVoiceControl::Hello)
            return VoiceLogPeer(from, "control message of no player");
        if (!(d.guid == VoiceApplicationGuid()))
            return VoiceLogPeer(from, "hello of another application");
        // With 256 players present, a further hello gets neither an ack nor a player.
        if (m_players.size() >= 256) return VoiceLogPeer(from, "too many players");
        // The player is entered before the link sees the hello, because its own link has to record
        // and acknowledge that message. It stays in no group until its admission comes back.
        auto pNew = std::make_unique<CPlayer>(nNow);
        pNew->nId = m_nNextPlayer++;
        pNew->addr = from;
        pNew->strName = VoiceCutName(d.strName);
        pPlayer = pNew.get();
        m_players[pNew->nId] = std::move(pNew);
        if (m_pMixer) m_pMixer->AddPlayer(pPlayer->nId, kVoiceNoGroup);
    }
    std::vector<uint8_t> ack;
    const bool bNew = pPlayer->link.Receive(d, ack);
    // The ack goes out even for a message already seen: a sender whose ack was lost repeats the
    // message and needs another one. Only a new message is acted on.
    if (!ack.empty()) m_socket.SendTo(ack.data(), ack.size(), from.nAddress, from.nPort);
    if (!bNew) return;

    switch (d.control) {
        case EVoiceControl::Hello: {
            // A repeat of the first hello has already been stopped by bNew, so this is a different
            // message and counts as a bad one.
            if (pPlayer->bWelcomed) return Garbage(*pPlayer, "second hello");
            pPlayer->bWelcomed = true;
            CVoiceDatagram welcome;
            welcome.control = EVoiceControl::Welcome;
            welcome.nValue = pPlayer->nId;
            SendControl(*pPlayer, welcome, nNow);
            // The admission may wait for the main thread: never on this one, which Stop joins.
            std::thread([fnAdmit = m_fnAdmit, pAdmissions = m_pAdmissions, nId = pPlayer->nId,
                         strName = pPlayer->strName, from] {
                // The detached thread can outlive the host, so it works on copies and on its own
                // share of the admissions list, not on the host itself. A result that comes after
                // the host is gone is freed with the list.
                CCrashThreadGuard guard;
                const void* pContext = fnAdmit ? fnAdmit(strName, from) : nullptr;
                std::lock_guard lock(pAdmissions->lock);
                pAdmissions->done.emplace_back(nId, pContext);
            }).detach();
            return;
        }
        case EVoiceControl::Talk:
            if (d.talk.size() != 4) return Garbage(*pPlayer, "talk message not of 4 bytes");
            // The wish is kept even while the player is in no group. SetTalking turns it down for
            // now, and Run applies it when the admission brings a group.
            pPlayer->bWantTalk = d.nValue != 0;
            SetTalking(*pPlayer, pPlayer->bWantTalk, nNow);
            return;
        case EVoiceControl::Bye:
            return RemovePlayer(pPlayer->nId, "bye");
        case EVoiceControl::KeepAlive:
            return;
        default:
            return Garbage(*pPlayer, "control message a host does not take");
    }
}

void CVoiceHost::Run(std::stop_token stop) {
    CCrashThreadGuard guard;
    // The byte beyond the limit keeps an oversized datagram, cut to the buffer, from looking like
    // one that just fits.
    std::vector<uint8_t> buffer(kVoiceMaxDatagram + 1);
    int64_t nNextTick = Now();
    std::vector<CVoiceRouted> routed;
    std::vector<std::vector<uint8_t>> due;
    while (!stop.stop_requested()) {
        // Waits without m_lock, so that other threads get their turn, and for at most 5 ms, so
        // that a quiet socket does not hold up the 20 ms tick.
        const int nReady = m_socket.WaitReadable(5);
        std::lock_guard lock(m_lock);
        const int64_t nNow = Now();
        while (nReady > 0 && m_socket.WaitReadable(0) > 0) {
            platform::CSockAddr from;
            const int nRead = m_socket.ReceiveFrom(buffer.data(), buffer.size(), &from);
            if (nRead < 0) break;
            std::string strWhy;
            std::optional<CVoiceDatagram> d =
                VoiceRead(std::span(buffer.data(), size_t(nRead)), &strWhy);
            if (!d) {
                if (CPlayer* pPlayer = FindByAddress(from))
                    Garbage(*pPlayer, strWhy);
                else
                    VoiceLogPeer(from, strWhy);
                continue;
            }
            Handle(*d, from, nNow);
        }
        // Admissions that came back: the player joins the group of its space.
        std::vector<std::pair<uint32_t, const void*>> done;
        {
            // Admission threads take this lock only after fnAdmit has returned and never together
            // with m_lock, so nesting it here cannot deadlock. Swapping keeps their wait short.
            std::lock_guard admissions(m_pAdmissions->lock);
            done.swap(m_pAdmissions->done);
        }
        for (auto [nId, pContext] : done) {
            // The player may have left while its admission ran. A null context leaves it
            // connected, but in no group.
            auto it = m_players.find(nId);
            if (it == m_players.end() || !pContext) continue;
            for (auto& [nGroup, group] : m_groups) {
                if (group.second != pContext) continue;
                it->second->nGroup = nGroup;
                m_pMixer->SetGroup(nId, uint32_t(nGroup));
                SetTalking(*it->second, it->second->bWantTalk, nNow);
                break;
            }
        }
        for (auto it = m_players.begin(); it != m_players.end();) {
            // The iterator moves on before the player can be removed, because erasing a map
            // element invalidates the iterators to that element alone.
            CPlayer& player = *it->second;
            ++it;
            if (player.link.Silent(nNow)) {
                RemovePlayer(player.nId, "silent for 10 s");
                continue;
            }
            due.clear();
            player.link.Due(nNow, due);
            for (const auto& bytes : due)
                m_socket.SendTo(bytes.data(), bytes.size(), player.addr.nAddress,
                                player.addr.nPort);
        }
        if (nNow >= nNextTick) {
            // Ticks keep to a 20 ms grid: due at 1000 and run at 1007, the next is due at 1020.
            // Run at 1055, 1020 is already past, so it becomes 1075 and the missed ticks are
            // skipped instead of being made up in a burst.
            nNextTick += 20;
            if (nNextTick < nNow) nNextTick = nNow + 20;
            routed.clear();
            m_pMixer->Tick(routed);
            for (CVoiceRouted& frame : routed) {
                auto it = m_players.find(frame.nTo);
                if (it == m_players.end()) continue;
                CVoiceDatagram audio;
                // The frame keeps the talker's id and sequence number, by which the receiving
                // client picks the stream; nTo only decides where it is sent.
                audio.type = EVoiceDatagram::Audio;
                audio.nPlayer = frame.packet.nPlayer;
                audio.nSeq = frame.packet.nSeq;
                audio.payload = std::move(frame.packet.payload);
                const std::vector<uint8_t> bytes = Bytes(audio);
                m_socket.SendTo(bytes.data(), bytes.size(), it->second->addr.nAddress,
                                it->second->addr.nPort);
            }
        }
    }
}

// ---- client ----

CVoiceClient::CVoiceClient(CVoiceClientSettings settings, CEvents events)
    : m_settings(std::move(settings)), m_events(std::move(events)) {}

CVoiceClient::~CVoiceClient() { Close(); }

uint32_t CVoiceClient::Start(EStep& eFailed) {
    // Set ahead of each step, so that an early return names the step that failed. None is left
    // only on success.
    eFailed = EStep::Socket;
    m_socket = platform::CSocket(platform::ESocketType::Datagram);
    if (!m_socket.IsValid()) return platform::LastSocketError();
    eFailed = EStep::Bind;
    // Port 0 lets the system choose a free port; the host replies to whatever address the datagram
    // came from.
    if (!m_socket.Bind(m_settings.nBindAddress, 0)) {
        const uint32_t nError = platform::LastSocketError();
        m_socket.Close();
        return nError ? nError : platform::kSockInvalid;
    }
    eFailed = EStep::Probe;
    CVoiceDatagram probe;
    probe.type = EVoiceDatagram::Probe;
    probe.guid = VoiceApplicationGuid();
    const std::vector<uint8_t> bytes = Bytes(probe);
    if (m_socket.SendTo(bytes.data(), bytes.size(), m_settings.nHost, m_settings.nPort) < 0) {
        const uint32_t nError = platform::LastSocketError();
        m_socket.Close();
        return nError ? nError : platform::kSockInvalid;
    }
    eFailed = EStep::None;
    m_nProbes = 1;
    m_nLastProbe = Now();
    // Starts the link at the present time, since the member's initial 0 would look like a very
    // long silence. This must be done before the thread runs.
    m_link = CVoiceLink(m_nLastProbe);
    // With a clock of its own the caller drives the work through Pump.
    if (!m_settings.fnClock) m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return 0;
}

void CVoiceClient::Close() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    std::unique_ptr<CVoiceAudioThread> pAudioThread;
    {
        std::lock_guard guard(m_lock);
        // The audio thread was given a reference to *m_pAudio, so it has to go before the chain
        // does. It is moved out under the lock but destroyed without it, so its ending is not held
        // up by m_lock.
        pAudioThread = std::move(m_pAudioThread);
    }
    pAudioThread.reset();
    std::lock_guard guard(m_lock);
    if (m_eState == EState::Connected && m_socket.IsValid()) {
        CVoiceDatagram bye;
        bye.control = EVoiceControl::Bye;
        SendRaw(m_link.Send(bye, Now()));
    }
    m_eState = EState::Closed;
    m_pAudio.reset();
    m_socket.Close();
}

void CVoiceClient::StartAudio(std::unique_ptr<CVoiceAudioClient> pAudio) {
    m_pAudio = std::move(pAudio);
    if (!m_pAudio) return;
    // The host's targets may have arrived before there was a chain, so the chain starts from the
    // last value and not from silence.
    m_pAudio->SetTransmit(m_nTargets != 0);
    m_pAudioThread = std::make_unique<CVoiceAudioThread>(
        *m_pAudio, [this, nPlayer = m_nPlayer](const CVoicePacket& packet) {
            CVoiceDatagram audio;
            audio.type = EVoiceDatagram::Audio;
            audio.nPlayer = nPlayer;
            audio.nSeq = packet.nSeq;
            audio.payload = packet.payload;
            SendRaw(Bytes(audio));
        });
}

bool CVoiceClient::AttachAudio(std::unique_ptr<CVoiceAudioClient> pAudio) {
    std::lock_guard guard(m_lock);
    // A chain that is refused is destroyed on return, since this call took ownership of it.
    if (m_eState != EState::Connected || m_pAudio || !pAudio) return false;
    StartAudio(std::move(pAudio));
    return true;
}

bool CVoiceClient::SendTalk(uint32_t nValue) {
    std::lock_guard guard(m_lock);
    if (m_eState != EState::Connected) return false;
    CVoiceDatagram talk;
    talk.control = EVoiceControl::Talk;
    // Low byte first on any machine: 258 becomes 2, 1, 0, 0. The host takes only a talk message of
    // exactly 4 bytes.
    talk.talk = {uint8_t(nValue), uint8_t(nValue >> 8), uint8_t(nValue >> 16),
                 uint8_t(nValue >> 24)};
    SendRaw(m_link.Send(talk, Now()));
    return true;
}

void CVoiceClient::Configure(const VoiceConfig& config) {
    std::lock_guard guard(m_lock);
    if (m_pAudio) m_pAudio->Configure(config);
}

CVoiceClient::EState CVoiceClient::State() {
    std::lock_guard guard(m_lock);
    return m_eState;
}

uint32_t CVoiceClient::PlayerId() {
    std::lock_guard guard(m_lock);
    return m_nPlayer;
}

void CVoiceClient::SendRaw(const std::vector<uint8_t>& bytes) {
    m_socket.SendTo(bytes.data(), bytes.size(), m_settings.nHost, m_settings.nPort);
}

// Pump calls this with m_lock held, and so the event callbacks run under it too. They must not
// call State, SendTalk or another method that takes the lock: the mutex is not recursive and the
// thread would block itself.
void CVoiceClient::Handle(const CVoiceDatagram& d, int64_t nNow) {
    const platform::CSockAddr host{m_settings.nHost, m_settings.nPort};
    switch (d.type) {
        case EVoiceDatagram::Answer: {
            // Several probes may each be answered; only the first accepted answer counts. One from
            // another session leaves the state at Probing, so the search goes on.
            if (m_eState != EState::Probing) return;
            if (d.strName != kVoiceSessionName)
                return VoiceLogPeer(host, "answer of another session");
            if (m_events.fnAnswer && !m_events.fnAnswer(d)) {
                m_eState = EState::Closed;
                return;
            }
            m_eState = EState::Connecting;
            CVoiceDatagram hello;
            hello.control = EVoiceControl::Hello;
            hello.guid = VoiceApplicationGuid();
            hello.strName = VoiceCutName(m_settings.strName);
            SendRaw(m_link.Send(hello, nNow));
            return;
        }
        case EVoiceDatagram::Ack:
            m_link.Acknowledged(d.nSeq);
            return;
        case EVoiceDatagram::Audio:
            if (m_eState != EState::Connected || !m_pAudio) return;
            if (m_nStreams < kVoiceMaxStreams && d.nPlayer != m_nPlayer) {
                // A talker the host sends: its stream is made on its first frame.
                if (!m_pAudio->Receive(d.nPlayer, d.nSeq, d.payload)) {
                    // The chain turned the frame down, so the player is added and the same frame
                    // offered again; otherwise the first frame of a talker would be lost.
                    m_pAudio->AddPlayer(d.nPlayer);
                    ++m_nStreams;
                    m_pAudio->Receive(d.nPlayer, d.nSeq, d.payload);
                }
            }
            return;
        case EVoiceDatagram::Control:
            break;
        default:
            return VoiceLogPeer(host, "datagram a client does not take");
    }
    if (m_eState == EState::Probing) return VoiceLogPeer(host, "control message before the answer");
    std::vector<uint8_t> ack;
    const bool bNew = m_link.Receive(d, ack);
    if (!ack.empty()) SendRaw(ack);
    if (!bNew) return;
    switch (d.control) {
        case EVoiceControl::Welcome:
            if (m_eState != EState::Connecting) return VoiceLogPeer(host, "second welcome");
            m_nPlayer = d.nValue;
            m_eState = EState::Connected;
            if (m_events.fnConnected) StartAudio(m_events.fnConnected());
            // The host takes a new player as wanting to transmit, so silence has to be asked for.
            // If the request arrives before the admission is back, the host remembers it.
            if (m_settings.bStartSilent) {
                CVoiceDatagram talk;
                talk.control = EVoiceControl::Talk;
                talk.talk = {0, 0, 0, 0};
                SendRaw(m_link.Send(talk, nNow));
            }
            return;
        case EVoiceControl::Targets:
            m_nTargets = d.nValue;
            if (m_pAudio) m_pAudio->SetTransmit(d.nValue != 0);
            if (m_events.fnTargets) m_events.fnTargets(d.nValue);
            return;
        case EVoiceControl::Bye:
            // Closed makes Pump stop working, but the socket and the audio chain stay until Close.
            m_eState = EState::Closed;
            if (m_events.fnTargets) m_events.fnTargets(0);
            return;
        case EVoiceControl::KeepAlive:
            return;
        default:
            return VoiceLogPeer(host, "control message a client does not take");
    }
}

void CVoiceClient::Pump() {
    std::vector<uint8_t> buffer(kVoiceMaxDatagram + 1);
    std::lock_guard guard(m_lock);
    if (!m_socket.IsValid() || m_eState == EState::Closed) return;
    const int64_t nNow = Now();
    const platform::CSockAddr host{m_settings.nHost, m_settings.nPort};
    while (m_socket.WaitReadable(0) > 0) {
        platform::CSockAddr from;
        const int nRead = m_socket.ReceiveFrom(buffer.data(), buffer.size(), &from);
        if (nRead < 0) break;
        // Only the host this client found speaks to it.
        if (!(from == host)) {
            VoiceLogPeer(from, "not the voice host");
            continue;
        }
        std::string strWhy;
        std::optional<CVoiceDatagram> d =
            VoiceRead(std::span(buffer.data(), size_t(nRead)), &strWhy);
        if (!d) {
            VoiceLogPeer(from, strWhy);
            continue;
        }
        // Comes before Handle so that a long search does not count as silence: after 60 s of
        // probing, the answer moves the state to Connecting and the Silent check below runs in the
        // same turn.
        m_link.Heard(nNow);
        Handle(*d, nNow);
        if (m_eState == EState::Closed) return;
    }
    // Probes bypass the link, so nothing but this block repeats them. With the default of 500 ms,
    // a probe sent at 1000 is followed by one at 1500 or later.
    if (m_eState == EState::Probing) {
        // Without an end: the search goes on until the client is closed.
        if (nNow - m_nLastProbe >= m_settings.nProbeMs) {
            CVoiceDatagram probe;
            probe.type = EVoiceDatagram::Probe;
            probe.guid = VoiceApplicationGuid();
            SendRaw(Bytes(probe));
            m_nLastProbe = nNow;
            ++m_nProbes;
        }
        return;
    }
    if (m_link.Silent(nNow)) {
        VoiceLogPeer(host, "host silent for 10 s");
        m_eState = EState::Closed;
        if (m_events.fnTargets) m_events.fnTargets(0);
        return;
    }
    std::vector<std::vector<uint8_t>> due;
    m_link.Due(nNow, due);
    for (const auto& bytes : due) SendRaw(bytes);
}

void CVoiceClient::Run(std::stop_token stop) {
    CCrashThreadGuard guard;
    while (!stop.stop_requested()) {
        // Waits without m_lock so that callers on other threads can get in. The socket stays open
        // meanwhile, because Close joins this thread first.
        m_socket.WaitReadable(10);
        Pump();
    }
}
