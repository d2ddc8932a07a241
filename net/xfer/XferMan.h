#pragma once

// The transfer manager: the transfer settings, the listener that peers fetch files from and send
// files to, the client transfers' threads, the folder of received files and what happens to a
// file once it has arrived. The listener's accept thread starts one thread per connection, at most
// kXferMaxConnections serving at once; the exit shuts every running transfer's socket down and
// joins its thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

inline constexpr char kXferPortDefault[] = "9795";
inline constexpr uint32_t kIdsReceivedFolder = 884;
inline constexpr uint32_t kIdsUnknownSender = 1148;
inline constexpr uint32_t kIdsXferServerFailed = 1208;

// Reads "Communication" "Q7XFerPort" and "Directories" "Received" (empty: the base folder and
// text 884) and creates that folder with its parents; joins the peer port. 1.
int XferManInit();
// Stops the listener, ends and joins every transfer, leaves the peer port. 1.
int XferManExit();
// Listens on the port with a backlog of 5 and starts the accept thread: 1, or 0 when the port
// cannot be had ("F ConnecToPort(%d)\n").
int StartXferServer();
// Stops accepting and joins the accept thread (within 5000 ms).
int StopXferServer();
int32_t GetXferPort();
// The folder of received files, as the setting gives it.
std::string ReceivedFolder();

// The host being visited, as the entry handshake learns it: its address, transfer port and
// nickname; none while not visiting.
struct CXferVisitedHost {
    uint32_t dwAddress = 0xFFFFFFFFu;
    int32_t nPort = -1;
    std::string strNick;
};
void SetXferVisitedHost(std::optional<CXferVisitedHost> host);
// The host the client transfers go to; none while the visit connection does not stand.
std::optional<CXferVisitedHost> XferVisitedHost();

// Client transfers, each on a thread of its own: 0 (no job) unless visiting.
int StartRemoteGetFile(const std::string& strName, const std::string& strTarget,
                       uint32_t nCallback);
int StartRemoteSendFile(const std::string& strPath, const std::string& strAlias);
// Fetches an offered file by its handle; port -1 stands for this client's own transfer port. 1.
int StartHandleGetFile(const std::string& strNick, uint32_t dwPeer, int32_t nHandle,
                       const std::string& strTarget, int32_t nPort);

// The received folder, then the sender's nickname without "*", " ", "_" and "-" (at most 31
// characters; text 1148 without a sender), then a backslash when asked. The folder is created.
std::string GetReceivedFilePath(const std::optional<std::string>& strSenderNick,
                                bool bAddBackslash);
// The same with the nickname asked of the main frame for the address.
std::string GetReceivedFilePathForAddr(uint32_t dwPeer, bool bAddBackslash);

// What follows a received file: the owner's received-file hook when a script set it; else, with
// "OpenXferedFile", an actor package to the downloader queue ("OpenXferedQBXFile") or a file of a
// listed kind to the desktop's opener.
int XferReceivedFollowUp(uint32_t dwPeer, const std::string& strPath);
// Whether the follow-up opens a file of that extension (without its dot): an entry of the list
// that begins with it matches, so "JPE" and "MP" open.
bool IsOpenedXferExtension(std::string strExt);

// Seams for tests: the desktop opener and the downloader queue the follow-up uses (none: the
// real ones), and the wait of an answer beyond the maximum of connections.
void SetXferFollowUpSeams(std::function<void(const std::filesystem::path&)> fnOpen,
                          std::function<int(const std::string&)> fnQueue);
void SetXferMaxConnectWait(int nWaitMs);

// Stubs that callers rely on.
int32_t XferGetNrJobsImpl(bool bIncoming, int32_t nTimeOutMs = 10000);
void XferPurgeDeadImpl(bool bIncoming, int32_t nLimitMs);
int XferCheckHealthImpl();
int XferTransfersRunning();
int XferBeforeLeave();
void XferPeerLost();
