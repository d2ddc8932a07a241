#pragma once

// HTTP jobs: one object of a web server fetched into a local file on a thread of its own, shown
// in the transfer manager's HTTP list beside the peer transfers, and ended by a call text that
// the main thread runs as script code.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/xfer/XferJob.h"
#include "platform/files/File.h"

// Result codes handed to the call back.
inline constexpr int32_t kHttpJobDone = 0;  // the body read to its end, or cancelled by the user
inline constexpr int32_t kHttpJobCreateFailed = 600;
inline constexpr int32_t kHttpJobNoInternet = 601;
inline constexpr int32_t kHttpJobConnectFailed = 602;
inline constexpr int32_t kHttpJobReadFailed = 603;

// Job states beyond the transfer records' own (kXferCancelled = 3 is set by the progress window).
inline constexpr int32_t kHttpJobMade = 0;
inline constexpr int32_t kHttpJobRunning = 2;
inline constexpr int32_t kHttpJobFailed = 4;
inline constexpr int32_t kHttpJobComplete = 5;

// The message a job's end sends to the main thread, as traces name it.
inline constexpr uint32_t kMsgRunScriptText = 1213;

inline constexpr uint16_t kHttpJobPort = 80;
inline constexpr size_t kHttpJobLabelMax = 64;

// A job is a record of the HTTP list: the transfer record's references, progress window, target
// path (m_strTarget), call-back atom (m_nCallback), state, total (-1: the reply gave no length),
// done, start time, pace (ms per byte) and seconds left serve it as they serve a transfer; the
// list's key is the label (m_strPeerNick) and its item the object (m_strFile).
struct HttpJob : XferJob {
    std::string m_strServer;
    std::string m_strObject;
    std::string m_strLabel;  // at most kHttpJobLabelMax characters
    platform::File m_file;   // the open target while the job reads
    std::string m_strUser;      // empty: none
    std::string m_strPassword;  // empty: none
    uint16_t m_nPort = kHttpJobPort;
    int32_t m_nResult = kHttpJobDone;  // the code handed to the call back
};

// Makes a job without references (a null user or password counts as empty), starts its thread
// and returns 1 at once. The target is a host path. The port is the web server's; tests name a loopback server's.
int StartHttpJob(const char* pszServer, const char* pszObject, const char* pszTarget,
                 uint32_t nCallback, const char* pszUser, const char* pszPassword,
                 uint16_t nPort = kHttpJobPort);

// The HTTP list: add takes the list's reference and tells the monitor (1125, kind 10), remove
// tells it (1126, kind 2) and drops that reference; collect adds one reference per job.
void AddHttpJob(HttpJob* pJob);
void DelHttpJob(HttpJob* pJob);
void CollectHttpJobs(std::vector<HttpJob*>& jobs);
// Drops one reference; the last closes the file and frees the job.
void ReleaseHttpJob(HttpJob* pJob);
// The base64 text of a user and password for web servers: kept nowhere, as the server
// authorisation dialog's callers expect.
void SetHttpAuthorization(const char* pszBase64);

// The job's whole run on the calling thread: label, list, download, call back, list again.
void HttpJobThread(HttpJob* pJob);

// The monitor's short name of a server: the name after its first ".", at most 64 characters,
// cut at its last "." ("www.a.b" gives "a", "a.b" "b", "host" "host").
std::string HttpJobLabel(std::string_view strServer);
// The call text "Name(code,"server","object")": the code right-aligned in three characters, the
// routine's name ("#" for an atom beyond the table), server and object written as script string
// literals, so that no quote or backslash in them can end the literal.
std::string HttpJobCallText(uint32_t nCallback, int32_t nCode, const std::string& strServer,
                            const std::string& strObject);

// Runs the text as script code on the main thread (the main queue, message 1213) and waits until
// it ran; on the main thread itself at once. False when nothing ran: the text did not compile,
// or the main queue closed.
bool RunScriptTextOnMain(const std::string& strText);

// Jobs whose threads still run (tests, the exit).
size_t RunningHttpJobs();
// Waits until no job runs, at most nWaitMs; true when none does.
bool WaitHttpJobs(int nWaitMs);
// The exit: running jobs stop at their next block and call back no more; their threads are
// joined.
void HttpJobsExit();
