/*
 * Downloads files over HTTP, each on a thread of its own, and then runs a script callback with the
 * result code on the main thread. StartHttpJob fills the job and starts the thread; HttpJobThread
 * lists the job, fetches the file, sends the callback and takes the job off the list. The thread
 * entries, their done flags and the waits for script runs share one lock and one condition
 * variable. HttpJobsExit raises the exit flag, which stops transfers and wakes waiting threads,
 * before it joins them.
 */
#include "net/HttpJob.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text/Format.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/web/HttpDownload.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"

namespace {

constexpr char kAgent[] = "velto Client";
constexpr uint32_t kTimeoutMs = 120000;
// A progress window is refreshed no more often than this, and once at the end.
constexpr uint32_t kRefreshMs = 100;

// The jobs' threads: finished ones are joined when the next starts, the rest at the exit.
std::mutex g_threadLock;
// Signalled both when a thread ends and when a posted script text has run, so it is notified with
// notify_all and each waiter tests its own condition.
std::condition_variable g_threadEnded;
struct CJobThread {
    std::thread thread;
    bool bDone = false;  // guarded by g_threadLock
};
// Each thread keeps a pointer to its entry. A list leaves entries in place when others are added
// or erased, and also when it is swapped at the exit.
std::list<CJobThread> g_threads;  // guarded by g_threadLock
std::atomic<bool> g_bExiting{false};

// The caller holds g_threadLock. A thread sets bDone under that lock and does not take it again,
// so the join here cannot deadlock.
void ReapFinished() {
    for (auto it = g_threads.begin(); it != g_threads.end();) {
        if (!it->bDone) {
            ++it;
            continue;
        }
        it->thread.join();
        it = g_threads.erase(it);
    }
}

// A text between double quotes of the script language: the quote, the backslash and control
// characters escaped, everything else as it is.
std::string ScriptLiteralBody(const std::string& strText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    strOut.reserve(strText.size());
    for (char ch : strText) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass the test for
        // control characters; the unsigned value leaves it as it is.
        const auto by = uint8_t(ch);
        if (ch == '"' || ch == '\\') {
            strOut += '\\';
            strOut += ch;
        } else if (by < 0x20 || by == 0x7F) {
            strOut += "\\x";
            // A line feed, 0x0A, becomes \x0A: the high four bits give 0 and the low four give A.
            strOut += kHex[by >> 4];
            strOut += kHex[by & 15];
        } else {
            strOut += ch;
        }
    }
    return strOut;
}

void Fetch(HttpJob& job) {
    platform::FileException error;
    // The target is opened first, so a path that cannot be created fails without any request to
    // the server.
    if (!job.m_file.Open(job.m_strTarget,
                         platform::File::modeCreate | platform::File::modeWrite |
                             platform::File::shareExclusive,
                         &error)) {
        job.m_nResult = kHttpJobCreateFailed;
        job.m_nState = kHttpJobFailed;
        return;
    }
    platform::CHttpDownloadTarget target;
    target.m_strServer = job.m_strServer;
    target.m_strObject = job.m_strObject;
    target.m_nPort = job.m_nPort;
    target.m_strAgent = kAgent;
    target.m_strUser = job.m_strUser;
    target.m_strPassword = job.m_strPassword;
    target.m_nTimeoutMs = kTimeoutMs;

    uint32_t nLastRefresh = 0;
    bool bRefreshed = false;
    platform::CHttpDownloadCalls calls;
    calls.m_fnTotal = [&job](int64_t nTotal) {
        job.m_nDone = 0;
        // A total that is negative or does not fit in 32 bits is kept as -1.
        job.m_nTotal = nTotal < 0 || nTotal > INT32_MAX ? -1 : int32_t(nTotal);
        job.m_nStartTime = platform::TickCount();
    };
    calls.m_fnGoOn = [&job] { return job.m_nState != kXferCancelled && !g_bExiting; };
    calls.m_fnWritten = [&](size_t nBytes) {
        const int32_t nDone = job.m_nDone += int32_t(nBytes);
        const uint32_t nNow = platform::TickCount();
        // The pace is milliseconds per byte. With 250000 of 1000000 bytes done in 500 ms it is
        // 0.002, and the 750000 left take 1.5 seconds, stored as 1.
        const double dPace = double(nNow - job.m_nStartTime) / nDone;
        job.m_dPace = dPace;
        job.m_nSecondsLeft =
            int32_t(std::abs(double(job.m_nTotal) - double(nDone)) * dPace / 1000.0);
        // The first write refreshes at once. The unsigned difference stays right when the tick
        // count wraps: from 0xFFFFFFF0 to 0x50 is 96 ms, still too soon.
        if (bRefreshed && nNow - nLastRefresh < kRefreshMs) return;
        bRefreshed = true;
        nLastRefresh = nNow;
        job.CallProgressWindow();
    };
    const platform::EHttpDownload result = platform::HttpDownload(target, job.m_file, calls);
    switch (result) {
        case platform::EHttpDownload::Complete:
            job.m_nState = kHttpJobComplete;
            job.CallProgressWindow();
            break;
        case platform::EHttpDownload::Stopped: {
            // Cancelled: the partial file goes, and the code stays 0.
            job.m_file.Close();
            std::error_code ec;
            // The error code overload is used, so a file that cannot be removed raises no
            // exception.
            std::filesystem::remove(std::filesystem::path(job.m_strTarget), ec);
            break;
        }
        case platform::EHttpDownload::NoLibrary:
            job.m_nResult = kHttpJobNoInternet;
            job.m_nState = kHttpJobFailed;
            break;
        case platform::EHttpDownload::ConnectFailed:
            job.m_nResult = kHttpJobConnectFailed;
            job.m_nState = kHttpJobFailed;
            break;
        case platform::EHttpDownload::ReadFailed:
            job.m_nResult = kHttpJobReadFailed;
            job.m_nState = kHttpJobFailed;
            break;
    }
    job.m_file.Close();
}

}  // namespace

std::string HttpJobLabel(std::string_view strServer) {
    const size_t nDot = strServer.find('.');
    std::string_view strLabel = nDot == std::string_view::npos ? strServer
                                                               : strServer.substr(nDot + 1);
    strLabel = strLabel.substr(0, kHttpJobLabelMax);
    if (const size_t nLast = strLabel.rfind('.'); nLast != std::string_view::npos)
        strLabel = strLabel.substr(0, nLast);
    return std::string(strLabel);
}

std::string HttpJobCallText(uint32_t nCallback, int32_t nCode, const std::string& strServer,
                            const std::string& strObject) {
    const char* pszName = Symbols.TextOrNull(nCallback);
    if (!pszName) pszName = "#";
    const std::string strServerLit = ScriptLiteralBody(strServer);
    const std::string strObjectLit = ScriptLiteralBody(strObject);
    // The 32 spare bytes hold the eight fixed characters, a number of at most 11 characters and
    // the closing zero.
    const size_t nSize =
        std::char_traits<char>::length(pszName) + strServerLit.size() + strObjectLit.size() + 32;
    std::string strText(nSize, '\0');
    // The code is padded to three places, so code 0 gives name(  0,"server","object").
    const int nLength = BufPrintFL(strText.data(), nSize, "%s(%3d,\"%s\",\"%s\")", pszName, nCode,
                                   strServerLit.c_str(), strObjectLit.c_str());
    strText.resize(size_t(std::max(nLength, 0)));
    return strText;
}

bool RunScriptTextOnMain(const std::string& strText) {
    auto run = [](const std::string& strCode) {
        CPoly result;
        return ExecString(strCode.data(), uint32_t(strCode.size()), result);
    };
    platform::CTaskQueue& queue = platform::MainQueue();
    // On the main thread the text runs directly, since waiting there for a posted task would block
    // the thread that has to run it.
    if (queue.RunsOnThisThread()) return run(strText);
    // Not a plain Send: the exit, which joins the job threads on the main thread, must be able
    // to wake a thread that waits here.
    struct CWait {
        std::string strText;
        bool bDone = false;  // guarded by g_threadLock, as are the rest
        bool bRan = false;
        bool bAbandoned = false;
    };
    // The waiter and the task share the state, because the task may still be in the queue after
    // the waiter has given up and returned.
    auto pWait = std::make_shared<CWait>();
    pWait->strText = strText;
    const bool bPosted = queue.Post(
        [pWait, run] {
            {
                std::lock_guard lock(g_threadLock);
                if (pWait->bAbandoned) return;
            }
            bool bRan = false;
            try {
                bRan = run(pWait->strText);
            } catch (...) {
                // The waiter must be released on an exception too. bRan stays false, and the
                // exception goes on to the queue.
                std::lock_guard lock(g_threadLock);
                pWait->bDone = true;
                g_threadEnded.notify_all();
                throw;
            }
            std::lock_guard lock(g_threadLock);
            pWait->bDone = true;
            pWait->bRan = bRan;
            g_threadEnded.notify_all();
        },
        kMsgRunScriptText);
    if (!bPosted) return false;
    std::unique_lock lock(g_threadLock);
    // Closing the queue does not signal this condition variable, so the wait wakes every 100 ms to
    // look.
    while (!pWait->bDone && !g_bExiting && !queue.IsClosed())
        g_threadEnded.wait_for(lock, std::chrono::milliseconds(100));
    // A task that has not started yet sees this flag and skips the text. One already running
    // finishes, but its result is not waited for.
    if (!pWait->bDone) pWait->bAbandoned = true;
    return pWait->bRan;
}

void AddHttpJob(HttpJob* pJob) { AddXFHttpJob(pJob); }

void DelHttpJob(HttpJob* pJob) { DelXFHttpJob(pJob); }

void CollectHttpJobs(std::vector<HttpJob*>& jobs) {
    std::vector<XferJob*> listed;
    CollectXFHttpJobs(listed);
    jobs.reserve(jobs.size() + listed.size());
    for (XferJob* pJob : listed) {
        // Collected jobs have to be released. Those of another kind are released here, and those
        // put in the vector are left for the caller to release.
        if (auto* pHttp = dynamic_cast<HttpJob*>(pJob))
            jobs.push_back(pHttp);
        else
            ReleaseXferJob(pJob);
    }
}

void ReleaseHttpJob(HttpJob* pJob) { ReleaseXferJob(pJob); }

void SetHttpAuthorization(const char*) {}

void HttpJobThread(HttpJob* pJob) {
    // The names are filled in before the job is listed, so whoever collects it from the list finds
    // them set.
    pJob->m_strLabel = HttpJobLabel(pJob->m_strServer);
    pJob->m_strPeerNick = pJob->m_strLabel;
    pJob->m_strFile = pJob->m_strObject;
    AddHttpJob(pJob);
    pJob->m_nState = kHttpJobRunning;
    try {
        Fetch(*pJob);
    } catch (const std::exception&) {
        // An exception leaving the thread's function would end the program, so it becomes a read
        // failure that the callback still reports.
        pJob->m_file.Close();
        pJob->m_nResult = kHttpJobReadFailed;
        pJob->m_nState = kHttpJobFailed;
    }
    // A job cancelled on its own still makes the call, but during the exit no script is started.
    if (pJob->m_nCallback != 0 && !g_bExiting)
        RunScriptTextOnMain(HttpJobCallText(pJob->m_nCallback, pJob->m_nResult,
                                            pJob->m_strServer, pJob->m_strObject));
    DelHttpJob(pJob);
}

int StartHttpJob(const char* pszServer, const char* pszObject, const char* pszTarget,
                 uint32_t nCallback, const char* pszUser, const char* pszPassword,
                 uint16_t nPort) {
    auto* pJob = new HttpJob;
    // A std::string must not be assigned a null pointer, so missing texts become empty ones.
    pJob->m_strServer = pszServer ? pszServer : "";
    pJob->m_strObject = pszObject ? pszObject : "";
    pJob->m_strTarget = pszTarget ? pszTarget : "";
    pJob->m_nCallback = nCallback;
    pJob->m_strUser = pszUser ? pszUser : "";
    pJob->m_strPassword = pszPassword ? pszPassword : "";
    pJob->m_nPort = nPort;
    // Held until the thread object is stored in its entry, so a job that ends quickly cannot be
    // marked done and joined before that.
    std::lock_guard lock(g_threadLock);
    ReapFinished();
    CJobThread& entry = g_threads.emplace_back();
    entry.thread = std::thread([pJob, pEntry = &entry] {
        HttpJobThread(pJob);
        std::lock_guard lock(g_threadLock);
        pEntry->bDone = true;
        g_threadEnded.notify_all();
    });
    return 1;
}

size_t RunningHttpJobs() {
    std::lock_guard lock(g_threadLock);
    ReapFinished();
    return size_t(std::count_if(g_threads.begin(), g_threads.end(),
                                [](const CJobThread& t) { return !t.bDone; }));
}

bool WaitHttpJobs(int nWaitMs) {
    std::unique_lock lock(g_threadLock);
    // True when no job is left running within the time. An empty list passes the test at once, and
    // jobs that run on are not stopped.
    const bool bNone = g_threadEnded.wait_for(lock, std::chrono::milliseconds(nWaitMs), [] {
        return std::all_of(g_threads.begin(), g_threads.end(),
                           [](const CJobThread& t) { return t.bDone; });
    });
    ReapFinished();
    return bNone;
}

void HttpJobsExit() {
    {
        std::lock_guard lock(g_threadLock);
        // Set under the lock, so a waiter cannot test the flag, miss the notification and only
        // then go to sleep.
        g_bExiting = true;
        g_threadEnded.notify_all();
    }
    std::list<CJobThread> threads;
    {
        std::lock_guard lock(g_threadLock);
        // The entries move to a local list so that the joins run without the lock, which each
        // ending thread still needs to set its bDone.
        threads.swap(g_threads);
    }
    for (CJobThread& entry : threads) entry.thread.join();
    // Lowered only after the joins, when no thread from before can read it, so that later jobs can
    // run again.
    g_bExiting = false;
}
