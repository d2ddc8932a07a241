#pragma once

// The house-and-visitor module's families whose handlers call the network layer: script sockets,
// peer inquiries with HTTP and transfers, and file conversion with debugging and libraries.
// Registered right after the spaces' families.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> VhSockRows();     // script sockets, addresses and host names
std::span<SysfuncRecord> VhInquiryRows();  // peer inquiries, HTTP and transfers
std::span<SysfuncRecord> VhConvertRows();  // file conversion, debugging and libraries

// Reads the host name and registers the three families; 1. Main thread, after VhCallInit.
int VhCallNetInit();
// Ends the accept notice of the script accept socket; 1.
int VhCallNetExit();

// ---- script sockets ----
// The handle table's class of a script socket and of a loaded library.
inline constexpr uint32_t kScriptSocketClass = 0x30000 | 1;
inline constexpr uint32_t kScriptLibraryClass = 0x30000 | 2;
// The main frame's message of the script accept socket's notices.
inline constexpr uint32_t kMsgScriptAccept = 1275;
// The lines of SockRecv's run-time errors.
inline constexpr int kRecvTimedOutLine = 7473;
inline constexpr int kRecvWaitFailedLine = 7507;
inline constexpr int kRecvFailedLine = 7521;
// The most one SockRecv or SockRecvFrom takes, whatever buffer size the script asks for.
inline constexpr int32_t kScriptRecvMax = 1 << 20;

// The host name as the start read it (at most 260 characters), and its reading.
const std::string& VhHostName();
void VhReadHostName();
// Ends the notices of the script accept socket and forgets it.
void VhEndScriptAccept();
// The script accept socket's handle, 0 for none.
uint32_t VhScriptAcceptSocket();
// The main frame's handling of the accept notice (0x4FB): the connection waiting on the listening
// socket of that handle is taken and handed to "__SockAccept" when a script defines it.
void OnScriptAccept(uint32_t nHandle);

// ---- HTTP ----
// An "HTTP://" address in any case: the server up to the first "/" and the object from it ("/"
// when empty), each at most 1024 characters. False for any other text.
bool SplitScriptHttpUrl(std::string_view url, std::string& strServer, std::string& strObject);
// The port HTTPGetFile connects to: 80 unless a test points it elsewhere (0 back to 80).
void SetVhHttpPort(uint16_t nPort);
// The one server the ".EXE" rule lets a program file come from ("Communication"
// "ExeDownloadServer"; empty: none).
std::string VhExeDownloadServer();

// ---- handlers ----
CPoly SfSockCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockBind(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockClose(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockConnect(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockSend(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockRecv(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockSendTo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockRecvFrom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockListen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockAccept(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockGetAddr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockGetPeerAddr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSockGetPort(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfWSAGetLastError(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfInetNtoa(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfInetAddr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfAddrPortAsString(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetHost(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetHostName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetTessarandAddr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSetTessarandAddr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

CPoly SfTessarandPing(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfTessarandPingEx(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfTessarandVer(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCheckHealth(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetRemHouseInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetRemHomepageInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetRemEmailAddress(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGetRemOwnerName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHTTPParseURL(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHTTPGetFile(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHTTPGetFileAsync(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHTTPCreateAuthorization(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfHTTPSetAuthorization(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteGetFile(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteSendFile(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfXferCheckHealth(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfXferGetNrJobs(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfXferPurgeDead(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfXFerVis(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfAddVeldlTask(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

CPoly SfFileCompress(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileDeCompress(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileProcPic(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileToMime(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileFromMime(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileUUEncode(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileUUDecode(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileImportPic(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileImportResize(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileConvertPic(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileFullScreen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCreateLink(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDebugSetVal(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDebugPeek(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfExecStrMsg(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDispDLLVer(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfLoadLibrary(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFreeLibrary(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfAfxMemDebug(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfAfxCheckMemory(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
