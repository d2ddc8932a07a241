#pragma once

// Actor packages for actors this client lacks: the queue of downloader tasks (a package path or
// an address) with the count of running downloaders, the automatic acquisition of a missing
// actor's package from the shop server, and the rebuilding of the actors that waited once their
// package has arrived. The downloader program itself lives in tools/veldl.
//
// Threads: the queue runs under its busy lock on the main thread and on acquisition threads; the
// pending actors are changed on the main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CActor;
class CActorDesc;

// An actor that waits for its package, one per nickname.
struct CPendingActor {
    std::string m_strNickname;
    std::string m_strTemplate;
    std::string m_strOutfit;
    std::string m_strSoul;
};

// Reads "MaxConcVeldl", "VeldlTimer" and "VeldlIntv", frees the queue's lock and installs the
// peer port's acquisition. 1.
int DownloaderInit();
// Waits for the acquisitions under way, frees every pending actor and empties the queue. 1.
int DownloaderExit();
// The master tick's share: counts down by the tick's interval from "VeldlTimer"; below 1 the
// countdown starts again at "VeldlIntv" and VelTck runs.
void DownloaderTick(uint32_t nInterval);

// Queues a task unless it is queued already ("F AMT"), then runs VelTck. 1.
int AMT(const std::string& strTask);
// Starts a downloader for the first task while fewer than "MaxConcVeldl" answer the probe; the
// task leaves the queue either way. 0 when the program could not be started, else 1.
int VelTck();

// Acquires the package of an actor whose template or outfit is missing here: 1 when an
// acquisition is under way or started, 0 when it does not apply.
int AutoAcquireActor(CActorDesc* pDesc);
// A package of the template and outfit has arrived: its staged scripts are imported and every
// actor that waited for it is rebuilt; with none waiting the queue ticks. 1.
int OnFileArrived(const std::string& strTemplate, const std::string& strOutfit);

// The missing-actor dialog's check box: HelpFlags "MissActNoWarn" "1" keeps the dialog from
// showing again, "0" lets it show.
void StoreMissActNoWarn(bool bNoWarn);

// The shop's object path of a package: "ShopActorPath", template, "_", outfit, ".QBX", with
// template and outfit percent-encoded (plain names stay as they are).
std::string ShopObjectPath(const std::string& strTemplate, const std::string& strOutfit);

// The puppet table as an arrival uses it; the puppet master installs it. TakeOut takes the actor
// of the first puppet whose actor has the nickname (case ignored) out of its slot and answers the
// slot, -1 for none; PutBack puts an actor into that slot.
struct CPuppetSlots {
    std::function<int(const std::string& strNickname, std::shared_ptr<CActor>& pActor)> m_fnTakeOut;
    std::function<void(int nSlot, std::shared_ptr<CActor> pActor)> m_fnPutBack;
};
// Installs the puppet table (empty members: no puppets) and gives back the previous one.
CPuppetSlots SetPuppetSlots(CPuppetSlots slots);

// ---- seams of the tests ----
// The queued tasks and the pending actors, as copies.
std::vector<std::string> DownloadQueue();
std::vector<CPendingActor> PendingActors();
// The downloader program (empty: "veldl" beside the executable); the previous one.
std::filesystem::path SetDownloaderProgram(std::filesystem::path program);
// The shop server's port (80); the previous one.
int SetShopPort(int nPort);
// Waits until every acquisition thread has ended.
void WaitForAcquisitions();
