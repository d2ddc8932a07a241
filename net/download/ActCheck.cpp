/*
 * Fetches the packages of actors this client lacks and rebuilds those actors once a package
 * arrives. AutoAcquireActor records the waiting actor and starts a thread that asks the shop about
 * the package; on success AMT queues its address, and VelTck hands queued tasks to the external
 * downloader program, driven again by DownloaderTick. OnFileArrived later takes the matching
 * records and rebuilds their actors. The queue has a re-entrant lock, g_seamLock guards the seams
 * and the thread list, and the pending map has no lock, so it belongs to the main thread.
 * DownloaderExit waits for the threads before it clears the queue.
 */
#include "net/download/ActCheck.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "actors/model/ActorDesc.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "net/NetPort.h"
#include "net/download/PackageCheck.h"
#include "platform/desktop/DownloaderProbe.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/web/HttpClient.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSettings[] = "Settings";
constexpr char kHelpFlags[] = "HelpFlags";
constexpr char kSource[] = "actcheck";
constexpr uint32_t kLineAMT = 696;
constexpr uint32_t kLineVelTck = 641;
// The notice that an actor is being acquired, with its nickname.
constexpr int32_t kStrAcquiring = 1206;
// Before the shop is asked, so that a burst of arriving visitors settles first.
constexpr uint32_t kAcquireDelayMs = 1000;
constexpr uint32_t kShopTimeoutMs = 120000;
// The internet library's status-code query.
constexpr uint32_t kQueryStatusCode = 19;

// The queue's busy lock: its owner may enter again, so AMT runs VelTck while it holds it.
class CQueueLock {
public:
    CQueueLock(OwnerSpinMutex& lock, uint32_t nLine) : m_lock(lock) {
        LockOwnerMutex(m_lock, kSource, nLine);
    }
    ~CQueueLock() { UnlockOwnerMutex(m_lock); }
    // A copy would release the same lock a second time.
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

private:
    OwnerSpinMutex& m_lock;
};

OwnerSpinMutex g_queueLock;
std::deque<std::string> g_queue;  // under g_queueLock

// Read at init; the countdown belongs to the main thread.
int32_t g_nMaxConc = 2;
int64_t g_nIntv = 5000;
int64_t g_nCountdown = 5000;

// Main thread only; the acquisition threads get copies of what they need.
std::map<std::string, CPendingActor> g_pending;
// The package being handled by OnFileArrived: an actor rebuilt from it that still lacks its
// look is not acquired again, or the same package would be fetched for ever.
const std::pair<std::string, std::string>* g_pArriving = nullptr;

std::mutex g_seamLock;  // guards the seams and the threads
fs::path g_program;
int g_nShopPort = 80;
std::vector<std::thread> g_acquisitions;
// Acquisitions whose thread body has not ended: they may still send to the main thread.
std::atomic<int> g_nAcquiring{0};
CPuppetSlots g_puppets;

bool SameNoCase(const std::string& a, const std::string& b) {
    return platform::AnsiCompareNoCase(a, b) == 0;
}

fs::path DownloaderProgram() {
    std::lock_guard lock(g_seamLock);
    // Never from the user-writable base folder: only the program installed beside ours.
    if (!g_program.empty()) return g_program;
    return platform::ProgramFile().parent_path() / platform::kDownloaderProgramName;
}

// The count comes from probing the endpoints, not from remembering started processes, so it has to
// be asked anew before each start.
int CountRunningDownloaders() {
    return platform::CountListeners(
        platform::DownloaderEndpointFolder(),
        {platform::kDownloaderProbeMessage, int32_t(platform::kProbeIdentifyingValue), {}},
        platform::kDownloaderReplyValue, platform::kDownloaderProbeLimit);
}

// Parses the leading digits only, so "12abc" gives 12. Text that does not start with a number, or
// a number too big for 32 bits, falls back to the default. Zero and negative values are accepted:
// with "MaxConcVeldl" at 0 VelTck starts nothing.
int32_t SettingInt(const char* pszName, const char* pszDefault) {
    const std::string strValue = RegGetString(kSettings, pszName, pszDefault);
    int32_t nValue = 0;
    auto [p, ec] = std::from_chars(strValue.data(), strValue.data() + strValue.size(), nValue);
    if (ec != std::errc()) std::from_chars(pszDefault, pszDefault + strlen(pszDefault), nValue);
    return nValue;
}

// Works byte by byte on unsigned values, since a negative char would break both isalnum and the
// table index. A space (0x20) becomes "%20" and a slash "%2F", so a name cannot add a segment to
// the path.
std::string PercentEncode(const std::string& strText) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    for (unsigned char c : strText) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            strOut += char(c);
        } else {
            strOut += '%';
            strOut += kHex[c >> 4];
            strOut += kHex[c & 15];
        }
    }
    return strOut;
}

// The failure of an acquisition: the frame tells the user; the pending record stays, so that
// the package is not tried again for other visitors.
void AcquireFailed(const std::string& strTemplate, const std::string& strOutfit) {
    ShellPort()->MissingActor(Symbols.Add(strTemplate.c_str()), Symbols.Add(strOutfit.c_str()));
}

// Body of an acquisition thread. It works on its own copies of the strings and touches neither
// g_pending nor g_nShopPort, which keeps it free of the main thread's data.
void Acquire(std::string strTemplate, std::string strOutfit, std::string strServer,
             std::string strObject, int nPort) {
    try {
        platform::SleepMs(kAcquireDelayMs);
        if (strServer.empty()) {
            // No shop is known: nothing to connect to.
            DebugLogF("F acq InternetOpen %d\n", int(platform::kInetErrorNameNotResolved));
            AcquireFailed(strTemplate, strOutfit);
            return;
        }
        // The port becomes part of the server text, so the request and the queued address both
        // carry it: "shop" with port 8080 gives "shop:8080".
        if (nPort != 80) strServer += ":" + std::to_string(nPort);
        platform::CHttpTarget target;
        target.m_strServer = strServer;
        target.m_strObject = strObject;
        target.m_nTimeoutMs = kShopTimeoutMs;
        // HEAD asks only whether the package exists; the download itself is left to the downloader
        // program.
        platform::CHttpAnswer answer = platform::HttpHead(target);
        if (!answer.m_bSent) {
            // This split only chooses the log line; for the user both kinds of error end in the
            // same notice.
            const bool bConnect = answer.m_nError == platform::kInetErrorNameNotResolved ||
                                  answer.m_nError == platform::kInetErrorCannotConnect ||
                                  answer.m_nError == platform::kInetErrorInternal;
            DebugLogF(bConnect ? "F acq InternetOpen %d\n" : "F acq HttpOpenRequest %d\n",
                      int(answer.m_nError));
            AcquireFailed(strTemplate, strOutfit);
            return;
        }
        std::optional<std::string> status = platform::HttpQueryHeader(answer, kQueryStatusCode);
        // Stays 0 when the status is missing or not a number, and 0 counts as a failure below.
        int nStatus = 0;
        if (status) std::from_chars(status->data(), status->data() + status->size(), nStatus);
        // 200 queues the address; 304 or 404 goes to the failure notice.
        if (nStatus > 0 && nStatus < 300) {
            AMT("http://" + strServer + strObject);
            return;
        }
        AcquireFailed(strTemplate, strOutfit);
    } catch (...) {
        // An exception that left a thread's function would end the whole process, so it stops here
        // with a log line.
        DebugLogText("C acq\n");
    }
}

// Settings are read on the calling thread, before the lock is taken, and everything the thread
// needs is passed by value, because the record may be changed or erased while the thread still
// runs.
void StartAcquisition(const CPendingActor& record) {
    std::string strServer = RegGetString(kSettings, "ShopServer", "");
    std::string strObject = ShopObjectPath(record.m_strTemplate, record.m_strOutfit);
    std::lock_guard lock(g_seamLock);
    // Counted before the thread exists, so that WaitForAcquisitions cannot see zero between the
    // start of the thread and its first step.
    g_nAcquiring.fetch_add(1);
    g_acquisitions.emplace_back(
        [](std::string strTemplate, std::string strOutfit, std::string strServer,
           std::string strObject, int nPort) {
            // Declared first in the body, so its destructor lowers the count after Acquire has
            // returned, whichever way it ended.
            struct CEnded {
                ~CEnded() { g_nAcquiring.fetch_sub(1); }
            } ended;
            Acquire(std::move(strTemplate), std::move(strOutfit), std::move(strServer),
                    std::move(strObject), nPort);
        },
        record.m_strTemplate, record.m_strOutfit, std::move(strServer), std::move(strObject),
        g_nShopPort);
}

// Scripts that the downloader could not put into the store because this client held it.
void ImportStagedScripts(const std::string& strTemplate, const std::string& strOutfit) {
    // Both names become part of a file name below the base folder, so names that fail the check
    // never reach the file system.
    if (!IsPlainPackageName(strTemplate) || !IsPlainPackageName(strOutfit)) return;
    const fs::path file =
        platform::BaseFolder() / ArrivalFileName(strTemplate, strOutfit, kStagedScriptsExtension);
    std::error_code ec;
    // symlink_status does not follow links, so a link in the file's place is refused. A missing
    // file, the usual case, also ends here without an exception.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return;
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore || !pStore->IsOpen()) return;  // kept for a later arrival
    {
        // Held for the whole import; the bulk change is declared after it and so ends before the
        // lock is released.
        COwnerMutexGuard lock(SourceLock());
        CAkashaBulkChange bulk(*pStore);
        // Without an exec list the file's exec commands are traced and skipped: downloaded
        // code is stored for its actors, never run on arrival.
        pStore->_FileToAkasha(file, nullptr, false);
    }
    // Removed only after the import returned, so an import that throws leaves the file for a later
    // arrival. A failed removal is ignored.
    fs::remove(file, ec);
}

// Takes the actor out of its slot, builds a new one from it and the recorded description, and puts
// the result into the same slot. Without installed slot functions, or when no puppet bears the
// nickname any more, nothing happens.
void RebuildPuppet(const CPendingActor& record, const CPuppetSlots& puppets) {
    if (!puppets.m_fnTakeOut || !puppets.m_fnPutBack) return;
    std::shared_ptr<CActor> pActor;
    const int nSlot = puppets.m_fnTakeOut(record.m_strNickname, pActor);
    if (nSlot < 0) return;
    CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
    // An empty soul is passed as null, not as an empty string.
    desc->Init(nullptr, record.m_strNickname.c_str(), record.m_strTemplate.c_str(),
               record.m_strOutfit.c_str(),
               record.m_strSoul.empty() ? nullptr : record.m_strSoul.c_str());
    std::shared_ptr<CActor> pNew = RecreateActorFromDesc(pActor, *desc);
    if (!pNew) DebugLogF("F OnFileArrived %s\n", record.m_strNickname.c_str());
    puppets.m_fnPutBack(nSlot, std::move(pNew));
}

// The case of the nickname is ignored; without an owner description the answer is no.
bool IsOwnNickname(const std::string& strNickname) {
    const CActorDesc* pOwner = OwnerDesc();
    return pOwner && SameNoCase(pOwner->m_szNickname, strNickname);
}

}  // namespace

void StoreMissActNoWarn(bool bNoWarn) {
    RegPutString(kHelpFlags, "MissActNoWarn", bNoWarn ? "1" : "0");
}

// The setting is used as it stands, so it must bring its own closing slash. With the default,
// template "Troll" and outfit "Red Hat" give "/qbx/actors/Troll_Red%20Hat.QBX".
std::string ShopObjectPath(const std::string& strTemplate, const std::string& strOutfit) {
    return RegGetString(kSettings, "ShopActorPath", "/qbx/actors/") + PercentEncode(strTemplate) +
           "_" + PercentEncode(strOutfit) + ".QBX";
}

int AMT(const std::string& strTask) {
    try {
        CQueueLock lock(g_queueLock, kLineAMT);
        // Only tasks still in the queue are compared, with case. A task already handed to a
        // downloader is accepted again.
        for (const std::string& strQueued : g_queue) {
            if (strQueued != strTask) continue;
            DebugLogF("F AMT %s\n", strTask.c_str());
            return 1;
        }
        g_queue.push_back(strTask);
        // Starts the task at the front, which need not be the one just added. If all downloaders
        // are busy the new task waits for a later tick.
        VelTck();
    } catch (...) {
        DebugLogText("C AMT\n");
    }
    return 1;
}

int VelTck() {
    try {
        CQueueLock lock(g_queueLock, kLineVelTck);
        if (g_queue.empty()) return 1;
        // Checked before the task is taken, so at the limit it keeps its place. With a limit of 2
        // and two downloaders answering, nothing starts.
        if (CountRunningDownloaders() >= g_nMaxConc) return 1;
        const std::string strTask = std::move(g_queue.front());
        g_queue.pop_front();
        // Takes g_seamLock while the queue lock is held. The order is queue first, then seam; code
        // that holds g_seamLock must not enter the queue, or two threads could block each other.
        const fs::path program = DownloaderProgram();
        // The task is one argument: nothing in it reaches a shell or splits.
        const uint32_t nError =
            platform::StartProgramFile(program, {strTask}, program.parent_path());
        if (nError == 0) return 1;
        DebugLogF("E VelTck %u %s\n", nError, program.string().c_str());
        return 0;
    } catch (...) {
        DebugLogText("C VelTck\n");
        return 0;
    }
}

// With a countdown of 5000 and ticks of 2000 the values are 3000, 1000 and -1000; the third tick
// runs the queue and the countdown restarts at g_nIntv. The overshoot of 1000 is not carried over.
void DownloaderTick(uint32_t nInterval) {
    g_nCountdown -= int64_t(nInterval);
    if (g_nCountdown >= 1) return;
    g_nCountdown = g_nIntv;
    VelTck();
}

int AutoAcquireActor(CActorDesc* pDesc) {
    if (!IsValidActorDesc(pDesc) || RegGetString(kSettings, "ActorAutoAcquire", "1") != "1" ||
        !pDesc->m_szTemplate[0] || !pDesc->m_szOutfit[0])
        return 0;
    // g_pending and g_pArriving have no lock, so a call from another thread is turned away before
    // it touches them.
    if (!platform::IsMainThread()) {
        DebugLogF(".Wrong Thread %s\n", kSource);
        return 0;
    }
    if (g_pArriving && SameNoCase(g_pArriving->first, pDesc->m_szTemplate) &&
        SameNoCase(g_pArriving->second, pDesc->m_szOutfit)) {
        DebugLogF("F acq %s %s: the package did not bring it\n", pDesc->m_szTemplate,
                  pDesc->m_szOutfit);
        return 0;
    }
    ShellPort()->EndBusy();
    if (RegGetString(kHelpFlags, "NoWarnAutoAcquire", "0") != "1") {
        ToolkitPort()->InfoDlg(kStrAcquiring, pDesc->m_szNickname, nullptr, "NoWarnAutoAcquire",
                               nullptr);
        ShellPort()->PumpMessages();
    }
    const std::string strNickname = pDesc->m_szNickname;
    // One record per nickname: a new request overwrites the old one, so the actor then waits for
    // the newer package only.
    CPendingActor& record = g_pending[strNickname];
    record.m_strNickname = strNickname;
    record.m_strTemplate = pDesc->m_szTemplate;
    record.m_strOutfit = pDesc->m_szOutfit;
    record.m_strSoul = pDesc->m_szSoul;
    // If Ann and Bob lack the same package, Ann's request starts the acquisition and Bob's is only
    // recorded; the arrival serves both. The actor's own record is skipped, so a repeated request
    // for the same nickname can start another acquisition.
    for (const auto& [strOther, other] : g_pending) {
        if (strOther == strNickname) continue;
        if (SameNoCase(other.m_strTemplate, record.m_strTemplate) &&
            SameNoCase(other.m_strOutfit, record.m_strOutfit))
            return 1;  // that package is being acquired already
    }
    StartAcquisition(record);
    return 1;
}

int OnFileArrived(const std::string& strTemplate, const std::string& strOutfit) {
    // Comes before the rebuilding, so that the actors are recreated with the package's scripts
    // already in the store.
    ImportStagedScripts(strTemplate, strOutfit);
    CPuppetSlots puppets;
    {
        // The slots are copied and used without the lock: a rebuild may lead to StartAcquisition,
        // which takes g_seamLock itself, and a std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(g_seamLock);
        puppets = g_puppets;
    }
    // The records of the package leave the map first: a rebuild may ask for an acquisition
    // again, and that must not feed this loop.
    std::vector<CPendingActor> waiting;
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        if (SameNoCase(it->second.m_strTemplate, strTemplate) &&
            SameNoCase(it->second.m_strOutfit, strOutfit)) {
            waiting.push_back(std::move(it->second));
            it = g_pending.erase(it);
        } else {
            ++it;
        }
    }
    const std::pair<std::string, std::string> arriving{strTemplate, strOutfit};
    // Points to a local, so it must be cleared before the function returns. The catch inside the
    // loop makes sure that a failed rebuild does not skip the clearing.
    g_pArriving = &arriving;
    for (const CPendingActor& record : waiting) {
        // Caught per record, so one actor that cannot be rebuilt does not keep the others waiting.
        try {
            // The user's own actor is changed through the owner's description; other actors are
            // replaced in their puppet slot.
            if (IsOwnNickname(record.m_strNickname))
                OwnerSetActorDesc(record.m_strNickname.c_str(), record.m_strTemplate.c_str(),
                                  record.m_strOutfit.c_str(), record.m_strSoul.c_str(), 0);
            else
                RebuildPuppet(record, puppets);
        } catch (...) {
            DebugLogText("C OnFileArrived\n");
        }
    }
    g_pArriving = nullptr;
    const bool bAny = !waiting.empty();
    if (!bAny) VelTck();
    return 1;
}

CPuppetSlots SetPuppetSlots(CPuppetSlots slots) {
    std::lock_guard lock(g_seamLock);
    std::swap(g_puppets, slots);
    return slots;
}

std::vector<std::string> DownloadQueue() {
    CQueueLock lock(g_queueLock, kLineVelTck);
    // The copy is made before the lock is released, because the return value is built before the
    // locals are destroyed.
    return {g_queue.begin(), g_queue.end()};
}

// Takes no lock, so it is for the main thread only.
std::vector<CPendingActor> PendingActors() {
    std::vector<CPendingActor> records;
    for (const auto& entry : g_pending) records.push_back(entry.second);
    return records;
}

fs::path SetDownloaderProgram(fs::path program) {
    std::lock_guard lock(g_seamLock);
    std::swap(g_program, program);
    return program;
}

int SetShopPort(int nPort) {
    std::lock_guard lock(g_seamLock);
    return std::exchange(g_nShopPort, nPort);
}

void WaitForAcquisitions() {
    // An acquisition asks the main thread (a missing actor's notice) and waits for its answer:
    // the main thread answers while it waits, or the two would wait for each other.
    if (platform::IsMainThread()) {
        // Waits for the bodies to end before any join, since a blocked join could not run the
        // queue. The tasks run here may start further acquisitions, which raise the count again.
        while (g_nAcquiring.load() > 0) {
            platform::MainQueue().RunPending();
            platform::SleepMs(5);
        }
    }
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(g_seamLock);
            // Swapped out so that the joins run without g_seamLock: a thread that ends in AMT and
            // VelTck needs that lock to find the program, and would never finish if it were held
            // here. The loop repeats until no new threads were added meanwhile.
            threads.swap(g_acquisitions);
        }
        if (threads.empty()) return;
        for (std::thread& thread : threads) thread.join();
    }
}

int DownloaderInit() {
    g_nMaxConc = SettingInt("MaxConcVeldl", "2");
    g_nCountdown = SettingInt("VeldlTimer", "5000");
    g_nIntv = SettingInt("VeldlIntv", "5000");
    // Writes the lock's free state directly, without regard to a holder, so this must run while no
    // thread uses the queue.
    g_queueLock.m_nCount.store(1);
    g_queueLock.m_nOwner.store(0);
    g_queueLock.m_nDepth = 0;
    NetPortJoin(ENetPortShare::Downloader);
    CPuppetSlots puppets;
    puppets.m_fnTakeOut = [](const std::string& strNickname, std::shared_ptr<CActor>& pActor) {
        const int32_t nSlot = PuppetSlotOf(FindPuppetActorByName(strNickname));
        pActor = TakePuppetActor(nSlot);
        // An empty slot is reported as -1 like an unknown nickname, so RebuildPuppet never works
        // on a null actor.
        return pActor ? int(nSlot) : -1;
    };
    puppets.m_fnPutBack = [](int nSlot, std::shared_ptr<CActor> pActor) {
        PutPuppetActor(nSlot, std::move(pActor));
    };
    SetPuppetSlots(std::move(puppets));
    return 1;
}

int DownloaderExit() {
    NetPortLeave(ENetPortShare::Downloader);
    // Emptied before the wait, because the wait runs main-thread tasks: an arrival handled there
    // finds no slot functions and leaves the puppets alone.
    SetPuppetSlots({});
    WaitForAcquisitions();
    g_pending.clear();
    // The queue is cleared last, since acquisitions could still add tasks until the wait was over.
    CQueueLock lock(g_queueLock, kLineVelTck);
    g_queue.clear();
    return 1;
}
