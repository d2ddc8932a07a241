#pragma once

// The records of running transfers and the three program-wide lists that hold them: client jobs,
// server jobs and the HTTP jobs. A job lives while anyone holds a reference: its list, a
// collector, the monitor. Each list has its reader/writer spin word (collect reads, add and remove
// write); the monitor's notices go out after the word is released, so a monitor that collects
// while it handles a notice cannot deadlock against the thread that sent it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Kind bits of the monitor notices.
inline constexpr int32_t kXferKindUser = 1;
inline constexpr int32_t kXferKindHttp = 2;
inline constexpr int32_t kXferKindOut = 4;
inline constexpr int32_t kXferKindIn = 8;
inline constexpr uint32_t kMsgXferJobAdded = 1125;
inline constexpr uint32_t kMsgXferJobRemoved = 1126;
// The state a progress window sets when the user cancels.
inline constexpr int32_t kXferCancelled = 3;

struct XferJob {
    // Every job alive is counted (LiveXferJobs); HTTP jobs extend the record.
    XferJob();
    virtual ~XferJob();
    XferJob(const XferJob&) = delete;
    XferJob& operator=(const XferJob&) = delete;

    std::atomic<int32_t> m_nRefs{0};
    int32_t m_nDirection = 0;  // server jobs: 1 this side sends (R, V), 0 it receives (S)
    int32_t m_nGet = 0;
    int32_t m_nClient = 0;
    std::string m_strPeerNick;
    uint32_t m_dwPeerAddr = 0xFFFFFFFFu;
    int32_t m_nPeerPort = -1;
    std::string m_strUser;  // server jobs: the request's user
    std::string m_strFile;  // the name asked for, the local file sent, or the handle's path
    int32_t m_nHandle = -1;
    std::string m_strTarget;   // client get: the local target; client send: the alias
    uint32_t m_nCallback = 0;  // kept, never called
    std::atomic<int32_t> m_nState{0};
    std::atomic<int32_t> m_nTotal{0};
    std::atomic<int32_t> m_nDone{0};
    std::atomic<uint32_t> m_nStartTime{0};
    std::atomic<double> m_dPace{0};
    std::atomic<int32_t> m_nSecondsLeft{0};
    // The transfer progress dialog's redraw, set and cleared by that dialog on the main thread,
    // called from the transfer thread.
    void SetProgressWindow(std::function<void(XferJob&)> fnRedraw);
    void CallProgressWindow();
    bool HasProgressWindow();

private:
    std::mutex m_progressLock;
    std::function<void(XferJob&)> m_fnProgress;  // guarded by m_progressLock
};
using XferClientJob = XferJob;
using XferServerJob = XferJob;

// What the monitor is told of a job entering (1125) or leaving (1126) a list.
struct CXferNotice {
    std::string strKey;
    std::string strItem;
    XferJob* pJob = nullptr;  // held by a reference for the notice's duration
    int32_t nKind = 0;
};
// The monitor window sets its sink while it is open; none: no notices.
using XferNoticeSink = std::function<void(uint32_t nMessage, const CXferNotice& notice)>;
void SetXferNoticeSink(XferNoticeSink fnSink);

// The nickname of the host being visited, the key of client jobs by name; set by the transfer
// manager.
void SetXferVisitedNickFn(std::function<std::string()> fnNick);

void AddXFClientJob(XferJob* pJob);
void DelXFClientJob(XferJob* pJob);
void CollectXFClientJobs(std::vector<XferJob*>& jobs);
void AddXFServerJob(XferJob* pJob);
void DelXFServerJob(XferJob* pJob);
void CollectXFServerJobs(std::vector<XferJob*>& jobs);
// The HTTP list: key = server label (m_strPeerNick), item = object name (m_strFile).
void AddXFHttpJob(XferJob* pJob);
void DelXFHttpJob(XferJob* pJob);
void CollectXFHttpJobs(std::vector<XferJob*>& jobs);
// Drops one reference; the last frees the job.
void ReleaseXferJob(XferJob* pJob);
// A new job without references.
XferJob* NewXferJob();
// Jobs alive, in any list or held (tests).
int32_t LiveXferJobs();
