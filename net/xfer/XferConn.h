#pragma once

// Both ends of the file-transfer line protocol on one connection each: the client's get and send
// (run on a job's thread) and the server's serving of one accepted connection. Content moves in
// 64 KiB pieces; the cancel state is looked at after every piece, the progress window is redrawn
// at most every 100 ms and at the end. Traces go to the transfer log ("XC", "XS").
#include <cstdint>
#include <string>

#include "net/xfer/XferJob.h"
#include "platform/net/Socket.h"

inline constexpr size_t kXferChunk = 64 * 1024;
inline constexpr int kXferSocketTimeOut = 30000;
inline constexpr int kXferMaxConnections = 20;
// User-interface texts, each with one "%s" for the file path.
inline constexpr uint32_t kIdsXferReceived = 829;
inline constexpr uint32_t kIdsXferGetFailed = 917;
inline constexpr uint32_t kIdsXferSendFailed = 918;

// 1 when the job's file arrived in its target path (its handle set: a V request), else 0; a
// failure leaves no target file behind.
int XferGetFile(XferJob& job, const std::string& strUser, int32_t nPort);
// 1 when the job's file (m_strFile) went out whole with an S request (alias m_strTarget).
int XferSendFile(XferJob& job, const std::string& strUser, int32_t nPort);

// Serves one accepted connection from the peer's address and closes it.
void OnXferConnect(platform::CSocket sock, uint32_t dwPeer);
// Answers a connection beyond the maximum: one raw receive of up to 512 bytes within nWaitMs,
// "501" when anything came, then closes.
void OnXferMaxConnect(platform::CSocket sock, int nWaitMs);

// With bStopping: every transfer's connection is shut down, and new ones end at once; false lets
// them run again (a later start).
void ShutdownXferSockets(bool bStopping);
// The same for the listener's connections alone, leaving the client transfers.
void ShutdownServedSockets(bool bStopping);

// The progress of a job: 0 when it was cancelled (state 3). Receive sets the count, send adds it.
// The window is redrawn with bRedraw.
int OnReceiveProgress(XferJob& job, int32_t nDone, bool bRedraw);
int OnSendProgress(XferJob& job, int32_t nCount, bool bRedraw);

// The text of a user-interface string with the path put in for its "%s".
std::string XferText(uint32_t nId, const std::string& strPath);
