#pragma once

// Readiness notices: a socket registered with a message number and a callback gets one task
// posted to a task queue (the main thread's unless another is given) when it becomes readable,
// or has a connection waiting. The notice is armed again only after the callback ran, so a
// burst of data gives one task; data the callback left unread gives the next one. One poller
// thread serves the process: started by the first registration, joined by StopSocketNotices.
#include <cstdint>
#include <functional>

#include "platform/net/Socket.h"
#include "platform/threads/TaskQueue.h"

namespace platform {

// Registers the socket (replacing an earlier registration of it). False with the socket error
// for an invalid socket or when the poller cannot start. The queue must outlive the
// registration.
bool SetSocketNotice(const CSocket& sock, uint32_t nMessage, std::function<void()> fnNotice,
                     CTaskQueue* pQueue = nullptr);
// Ends the registration of the socket; a task already queued for it then does nothing. Closing
// the socket ends it too.
void ClearSocketNotice(const CSocket& sock);
// How many sockets are registered.
size_t SocketNoticeCount();

// Joins the poller thread and ends every registration (the program's exit; a later
// registration starts the poller again).
void StopSocketNotices();

// The descriptor form, for CSocket::Close.
void ClearSocketNoticeOf(int fd);

}  // namespace platform
