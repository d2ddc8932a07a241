/*
 * Keeps transfer jobs alive by reference count, holds them in three lists and reports their coming
 * and going to one sink. The list a job is put in, not a field of the job, selects how its notice
 * is built. Adding takes a reference for the list, removing gives it back, and collecting hands
 * the caller one more for each job. Each list has its own lock, while g_sinkLock covers just the
 * setting and copying of the two callbacks.
 */
#include "net/xfer/XferJob.h"

#include <cassert>
#include <exception>
#include <list>
#include <memory>

#include "base/errors/LogFile.h"
#include "base/sync/SpinLock.h"

namespace {
std::atomic<int32_t> g_nLive{0};
}  // namespace

XferJob::XferJob() { g_nLive.fetch_add(1); }

XferJob::~XferJob() { g_nLive.fetch_sub(1); }

void XferJob::SetProgressWindow(std::function<void(XferJob&)> fnRedraw) {
    std::lock_guard lock(m_progressLock);
    m_fnProgress = std::move(fnRedraw);
}

// The redraw runs with m_progressLock held, so once SetProgressWindow(nullptr) has returned, no
// redraw is running and none can start. The redraw itself must not call SetProgressWindow or
// HasProgressWindow on the same job, because the mutex is not recursive.
void XferJob::CallProgressWindow() {
    std::lock_guard lock(m_progressLock);
    if (m_fnProgress) m_fnProgress(*this);
}

bool XferJob::HasProgressWindow() {
    std::lock_guard lock(m_progressLock);
    return bool(m_fnProgress);
}

namespace {

std::mutex g_sinkLock;
XferNoticeSink g_fnSink;                       // guarded by g_sinkLock
std::function<std::string()> g_fnVisitedNick;  // guarded by g_sinkLock

struct CJobList {
    const char* pszSource;
    uint32_t nAddLine, nDelLine, nCollectLine;
    const char* pszAdd;
    const char* pszDel;
    const char* pszCollect;
    RWSpinLock lock;
    std::list<XferJob*> jobs;  // head first; guarded by lock
};

CJobList g_client{"XferClient",
                  40,
                  113,
                  172,
                  "C AddXFClientJob %s %s\n",
                  "C DelXFClientJob %s %s\n",
                  "C CollectXFClientJobs\n",
                  {},
                  {}};
CJobList g_server{"XferServer",
                  29,
                  89,
                  140,
                  "C AddXFServerJob %s %s\n",
                  "C DelXFServerJob %s %s\n",
                  "C CollectXFServerJobs\n",
                  {},
                  {}};
CJobList g_http{"xferman",
                92,
                139,
                190,
                "C AddHttpJob %s %s\n",
                "C DelHttpJob %s %s\n",
                "C CollectHttpJobs\n",
                {},
                {}};

// The direction bits appear when a job enters; a removal carries the base bit alone. A server job
// that sends gives 1 | 4 = 5 on entry and 1 on removal, a client get gives 1 | 8 = 9 and then 1,
// and an HTTP job gives 10 (2 | 8) and then 2.
CXferNotice NoticeOf(CJobList& list, XferJob* pJob, bool bAdded) {
    CXferNotice notice;
    notice.pJob = pJob;
    if (&list == &g_http) {
        notice = {pJob->m_strPeerNick, pJob->m_strFile, pJob, bAdded ? 10 : 2};
    } else if (&list == &g_server) {
        notice = {pJob->m_strUser, pJob->m_strFile, pJob,
                  bAdded ? kXferKindUser | (pJob->m_nDirection ? kXferKindOut : kXferKindIn)
                         : kXferKindUser};
    } else {
        const int32_t nKind =
            pJob->m_nGet ? kXferKindUser | kXferKindIn : kXferKindUser | kXferKindOut;
        // A job by handle is shown under its own peer nickname and target path. A job by name asks
        // for the visited nickname afresh at each notice.
        if (pJob->m_nHandle != -1) {
            notice = {pJob->m_strPeerNick, pJob->m_strTarget, pJob, bAdded ? nKind : kXferKindUser};
        } else {
            std::function<std::string()> fnNick;
            {
                // Copied out and called after the unlock, since the function may take locks of its
                // own; XferManInit sets one that takes g_lock.
                std::lock_guard lock(g_sinkLock);
                fnNick = g_fnVisitedNick;
            }
            notice = {fnNick ? fnNick() : std::string(), pJob->m_strFile, pJob,
                      bAdded ? nKind : kXferKindUser};
        }
    }
    return notice;
}

// Sent with no list word held; the job's reference keeps it alive meanwhile.
void Notify(CJobList& list, XferJob* pJob, bool bAdded) {
    XferNoticeSink fnSink;
    {
        // The copy lets the sink run unlocked, so it may itself call SetXferNoticeSink. A replaced
        // sink can still receive a notice that was already under way.
        std::lock_guard lock(g_sinkLock);
        fnSink = g_fnSink;
    }
    if (!fnSink) return;
    fnSink(bAdded ? kMsgXferJobAdded : kMsgXferJobRemoved, NoticeOf(list, pJob, bAdded));
}

void Add(CJobList& list, XferJob* pJob) {
    // The list's reference. A new job counts 0, 1, 2 here and is back at 1 once the notice is out.
    pJob->m_nRefs.fetch_add(1);
    // The notice's own reference, so a remover on another thread cannot free it under us.
    pJob->m_nRefs.fetch_add(1);
    RWBeginWrite(list.lock, list.pszSource, list.nAddLine);
    try {
        list.jobs.push_front(pJob);
    } catch (const std::exception&) {
        DebugLogF(list.pszAdd, pJob->m_strPeerNick.c_str(), pJob->m_strFile.c_str());
    }
    RWEndWrite(list.lock);
    Notify(list, pJob, true);
    ReleaseXferJob(pJob);
}

void Del(CJobList& list, XferJob* pJob) {
    bool bFound = false;
    RWBeginWrite(list.lock, list.pszSource, list.nDelLine);
    for (auto it = list.jobs.begin(); it != list.jobs.end(); ++it) {
        if (*it != pJob) continue;
        list.jobs.erase(it);
        bFound = true;
        break;
    }
    RWEndWrite(list.lock);
    // A job not in the list had no reference from it, so a second removal must neither notify nor
    // release.
    if (!bFound) return;
    // The list's reference goes only after the notice.
    Notify(list, pJob, false);
    ReleaseXferJob(pJob);
}

void Collect(CJobList& list, std::vector<XferJob*>& jobs) {
    RWBeginRead(list.lock, list.pszSource, list.nCollectLine);
    try {
        // Reserving first means push_back cannot throw after a reference was taken, which would
        // lose that reference. With 2 jobs already in the vector and 3 in the list, room for 5 is
        // made. The caller must release each job appended.
        jobs.reserve(jobs.size() + list.jobs.size());
        for (XferJob* pJob : list.jobs) {
            // The count cannot reach zero here: removal needs the write lock, so the list's own
            // reference is still in place.
            pJob->m_nRefs.fetch_add(1);
            jobs.push_back(pJob);
        }
    } catch (const std::exception&) {
        DebugLogF(list.pszCollect);
    }
    RWEndRead(list.lock);
}

}  // namespace

void SetXferNoticeSink(XferNoticeSink fnSink) {
    std::lock_guard lock(g_sinkLock);
    g_fnSink = std::move(fnSink);
}

void SetXferVisitedNickFn(std::function<std::string()> fnNick) {
    std::lock_guard lock(g_sinkLock);
    g_fnVisitedNick = std::move(fnNick);
}

void AddXFClientJob(XferJob* pJob) { Add(g_client, pJob); }
void DelXFClientJob(XferJob* pJob) { Del(g_client, pJob); }
void CollectXFClientJobs(std::vector<XferJob*>& jobs) { Collect(g_client, jobs); }
void AddXFServerJob(XferJob* pJob) { Add(g_server, pJob); }
void DelXFServerJob(XferJob* pJob) { Del(g_server, pJob); }
void CollectXFServerJobs(std::vector<XferJob*>& jobs) { Collect(g_server, jobs); }
void AddXFHttpJob(XferJob* pJob) { Add(g_http, pJob); }
void DelXFHttpJob(XferJob* pJob) { Del(g_http, pJob); }
void CollectXFHttpJobs(std::vector<XferJob*>& jobs) { Collect(g_http, jobs); }

// The count starts at 0 and the first Add call raises it. Releasing a job that was never added
// trips the assert in ReleaseXferJob.
XferJob* NewXferJob() {
    return std::make_unique<XferJob>().release();
}

void ReleaseXferJob(XferJob* pJob) {
    if (!pJob) return;
    // fetch_sub returns the count before the subtraction, so exactly one thread sees 1 become 0
    // and frees the job.
    const int32_t nLeft = pJob->m_nRefs.fetch_sub(1) - 1;
    assert(nLeft >= 0);
    if (nLeft != 0) return;
    // The progress window learns of the end by losing its job; nothing to close here.
    std::unique_ptr<XferJob> owned(pJob);
}

int32_t LiveXferJobs() { return g_nLive.load(); }
