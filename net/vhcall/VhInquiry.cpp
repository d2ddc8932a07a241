// Peer inquiries, HTTP and transfers for scripts: whether another user's program runs and its
// version, the visit's health, documents over plain HTTP, authorisation texts, files from the
// visited host and actor packages for the downloader.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "net/HostSearch.h"
#include "net/HttpJob.h"
#include "net/Inquiry.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/download/ActCheck.h"
#include "net/mime/MimeFile.h"
#include "net/vhcall/VhCallNet.h"
#include "net/xfer/XferMan.h"
#include "platform/files/File.h"
#include "platform/files/TempFile.h"
#include "platform/net/Socket.h"
#include "scene/SceneEnter.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "spaces/SpaceMan.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr int32_t kInquiryTimeOut = 5000;
constexpr int32_t kHttpTimeOut = 10000;
constexpr size_t kUrlPartMax = 1024;
// A version text must be shorter than this: 511 characters pass, 512 count as no answer.
constexpr size_t kVersionTextMax = 512;
// The log window's kind of the health check's lines.
constexpr int32_t kLogKindSystem = 6;

// Read by the blocking and the asynchronous fetch alike. It is atomic so that SetVhHttpPort can
// change it from another thread without a lock; a fetch already running keeps the port it read.
std::atomic<uint16_t> g_nHttpPort{kHttpPort};

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

CPoly Text(RuntimeThread& thread, std::string_view text) {
    return sim::NewStringCopy(thread, text.data(), uint32_t(text.size()));
}

// Nil alone selects the default. A script that passes 0 explicitly gets 0, so "left out" and
// "zero" stay different.
int32_t IntOr(const CPoly& value, int32_t nDefault) {
    return value.IsNil() ? nDefault : VhInt(value);
}

// An address argument: a number as it is, a STRING as dotted text.
uint32_t AddressArg(const CPoly& value) {
    // The tag decides before VhInt is reached, because a STRING has to be parsed as dotted text
    // and not converted as a number.
    if (value.Tag() == kPolyString) return platform::DottedToAddress(VhText(value).value_or(""));
    return uint32_t(VhInt(value));
}

// The sizes are compared first, so std::equal cannot read past the end of b. The casts to unsigned
// char are needed because std::toupper is undefined for negative values, which a plain char above
// 127 can be.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// A target ending in ".EXE" comes only from the one download server of the settings; with none
// set, never.
bool ExeRuleRefuses(const CPoly& fileName, const std::string& strServer) {
    // A target that is no STRING names no file, so there is no ending to judge and the rule does
    // not apply.
    if (fileName.Tag() != kPolyString) return false;
    const std::string strFile = VhText(fileName).value_or("");
    // The length test must come before the subtraction: with a three-letter name, size() - 4 would
    // wrap to a huge offset and substr would throw. For "Setup.exe" the offset is 9 - 4 = 5, which
    // leaves ".exe", and that matches without regard to case.
    if (strFile.size() < 4 ||
        !EqualsNoCase(std::string_view(strFile).substr(strFile.size() - 4), ".EXE"))
        return false;
    const std::string strAllowed = VhExeDownloadServer();
    // The ending is compared without case but the server exactly, so the script has to spell it as
    // the setting does.
    return strAllowed.empty() || strServer != strAllowed;
}

}  // namespace

// Zero puts the default port back, so a caller can undo an earlier change without knowing the
// number.
void SetVhHttpPort(uint16_t nPort) { g_nHttpPort = nPort ? nPort : kHttpPort; }

std::string VhExeDownloadServer() { return RegGetString("Communication", "ExeDownloadServer", ""); }

// ---- inquiries ----

CPoly SfTessarandPing(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Anonymous: the busy display shows no text.
    return Bool(RPing(AddressArg(pArgs[0]), IntOr(pArgs[1], kInquiryTimeOut), true, true) > 0);
}

// Unlike SfTessarandPing, this hands the script the number RPing returned instead of reducing it
// to true or false, and lets the third argument choose the flag that the other one fixes at true.
CPoly SfTessarandPingEx(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(
        RPing(AddressArg(pArgs[0]), IntOr(pArgs[1], kInquiryTimeOut), VhOptBool(pArgs[2]), false));
}

// A failed inquiry and an overlong text both end as the empty string, so a script cannot tell the
// two apart. The text is cleared on failure too, in case the inquiry left part of an answer in it.
CPoly SfTessarandVer(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::string strText;
    if (!GetVI(AddressArg(pArgs[0]), strText, IntOr(pArgs[1], kInquiryTimeOut),
               VhOptBool(pArgs[2])) ||
        strText.size() >= kVersionTextMax)
        strText.clear();
    return Text(thread, strText);
}

CPoly SfCheckHealth(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Starts as true so that at home, where nothing is pinged, the result rests on the visitors
    // alone.
    bool bPinged = true;
    if (SceneLocation().bVisiting) {
        int32_t nAnswerMs = 0;
        bPinged = PingHost(nAnswerMs) != 0;
        char line[64];
        if (bPinged)
            std::snprintf(line, sizeof line, "Remote resp time = %d msec", int(nAnswerMs));
        else
            std::snprintf(line, sizeof line, "No connection to the remote");
        ShellPort()->LogViewAddLines(line, kLogKindSystem);
    }
    // Just an integer or a real is taken as the argument; nil or a value of another type becomes
    // -1 instead of going through VhInt.
    const int32_t nKickOut =
        pArgs[0].Tag() == kPolyInt || pArgs[0].Tag() == kPolyReal ? VhInt(pArgs[0]) : -1;
    CSpaceMan* pMan = TheSpaceMan();
    // The visitors are checked even when the ping has failed, because the two results are joined
    // only in the return. Without a space manager there is nobody to check and this half counts as
    // passed.
    const bool bVisitors = !pMan || pMan->CheckAllVisitors(nKickOut) != 0;
    // While visiting, a host that did not answer the ping fails the check too.
    return Bool(bVisitors && bPinged);
}

CPoly SfGetRemHouseInfo(RuntimeThread& thread, CPoly*, uint32_t) {
    std::array<std::string, 5> texts;
    QueryRemHouseInfo(texts);
    // The array is kept alive while its texts are made.
    const CPoly nils[5];
    CPolyRoot arr(thread, ArrayBuildFrom(thread, nils, 5));
    for (size_t i = 0; i < texts.size(); ++i) {
        // The text is finished before the array's head is looked up, so the store never goes
        // through a head fetched before an allocation.
        const CPoly text = Text(thread, texts[i]);
        arr->Head()->m_pElements[i] = text;
    }
    return arr.Value();
}

// The text starts empty, so if the query fills in nothing the script receives an empty string and
// not nil. The two functions after this one work the same way.
CPoly SfGetRemHomepageInfo(RuntimeThread& thread, CPoly*, uint32_t) {
    std::string strText;
    QueryRemHomepageInfo(strText);
    return Text(thread, strText);
}

CPoly SfGetRemEmailAddress(RuntimeThread& thread, CPoly*, uint32_t) {
    std::string strText;
    QueryRemEmailAddress(strText);
    return Text(thread, strText);
}

CPoly SfGetRemOwnerName(RuntimeThread& thread, CPoly*, uint32_t) {
    std::string strText;
    QueryRemOwnerName(strText);
    return Text(thread, strText);
}

// ---- HTTP ----

bool SplitScriptHttpUrl(std::string_view url, std::string& strServer, std::string& strObject) {
    constexpr std::string_view kScheme = "HTTP://";
    // The size test guards the comparison with the seven characters of the scheme, whose case does
    // not matter. Any other scheme, or none, is refused before the two outputs are touched.
    if (url.find("://") == std::string_view::npos || url.size() < kScheme.size() ||
        !EqualsNoCase(url.substr(0, kScheme.size()), kScheme))
        return false;
    const std::string_view rest = url.substr(kScheme.size());
    const size_t nSlash = rest.find('/');
    strServer = std::string(rest.substr(0, std::min(nSlash, kUrlPartMax)));
    const std::string_view object =
        nSlash == std::string_view::npos ? std::string_view() : rest.substr(nSlash, kUrlPartMax);
    // Without a slash the object would be empty; "/" asks for the server's root instead.
    strObject = object.empty() ? std::string("/") : std::string(object);
    return true;
}

CPoly SfHTTPParseURL(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyString || pArgs[1].Tag() != kPolyArray) return Bool(false);
    // The array has to bring room for both results, since it is filled in place and not grown.
    // Elements after the second are left as they were.
    if (!pArgs[1].Head() || pArgs[1].Head()->m_nCount < 2) return Bool(false);
    std::string strServer, strObject;
    if (!SplitScriptHttpUrl(VhText(pArgs[0]).value_or(""), strServer, strObject))
        return Bool(false);
    // The first text is kept alive while the second is made.
    CPolyRoot serverText(thread, Text(thread, strServer));
    const CPoly objectText = Text(thread, strObject);
    // The head is taken after both texts exist, because making them allocates in the script's
    // memory.
    ArrayHead* pHead = pArgs[1].Head();
    pHead->m_pElements[0] = serverText.Value();
    pHead->m_pElements[1] = objectText;
    return Bool(true);
}

// Fetches one document while the script waits and returns the name of the file it was written to.
// Every failure after the path guards gives the empty string, with no reason attached.
CPoly SfHTTPGetFile(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    auto empty = [&thread] { return Text(thread, ""); };
    const std::optional<std::string> fileName = VhText(pArgs[2]);
    // The path is checked before the server argument, so a forbidden name is dealt with even in a
    // call that would fetch nothing.
    if (fileName) VhGuardPath(*fileName);
    if (pArgs[0].Tag() != kPolyString) return empty();
    const std::string strServer = VhText(pArgs[0]).value_or("");
    if (ExeRuleRefuses(pArgs[2], strServer)) return empty();
    // What is written must be writable for scripts, whichever server it comes from.
    const std::optional<std::filesystem::path> target =
        fileName ? std::optional(VhGuardWritePath(*fileName)) : std::nullopt;
    // Leaving the time-out out does more than select the default: it also sets the last flag of
    // ResolveHostName. The time is handed whole to each of resolving, connecting, sending and
    // receiving, so the call can last longer than one time-out.
    const bool bTimeOutGiven = !pArgs[3].IsNil();
    const int32_t nTimeOut = bTimeOutGiven ? VhInt(pArgs[3]) : kHttpTimeOut;
    const uint32_t nAddr = ResolveHostName(strServer, uint32_t(nTimeOut), !bTimeOutGiven);
    if (nAddr == NoAddress) return empty();

    platform::CSocket sock(platform::ESocketType::Stream);
    if (!sock.IsValid() || !TimedConnect(sock, MakeSockAddr(nAddr, g_nHttpPort), nTimeOut, false))
        return empty();
    // A request line without an HTTP version is the old simple form, to which a server answers
    // with the document alone, without status line or headers.
    const std::string strRequest = "GET " + VhText(pArgs[1]).value_or("") + "\r\n\r\n";
    uint32_t nError = 0;
    if (!TimedSend(sock, strRequest.data(), strRequest.size(), nTimeOut, &nError)) return empty();

    // The output is opened only once the request has been sent, so a host that cannot be resolved
    // or reached leaves an existing target untouched.
    std::filesystem::path file;
    std::string strResult;
    if (target) {
        file = *target;
        // The script gets back the name as it wrote it, not the guarded path. For a temporary file
        // it gets the full path, since it could not find the file otherwise.
        strResult = *fileName;
    } else {
        file = platform::CreateUniqueFile(platform::TempFolder(), "TS", ".TMP");
        if (file.empty()) return empty();
        strResult = file.string();
    }
    platform::File out;
    if (!out.Open(file.string(), platform::File::modeCreate | platform::File::modeWrite))
        return empty();
    const int nReceived = TimedReceiveFile(sock, out, nTimeOut);
    // Closed before the name is returned, so the script can open the file at once.
    out.Close();
    return nReceived ? Text(thread, strResult) : empty();
}

// Makes the same checks in the same order as SfHTTPGetFile but hands the work to a job. True means
// that the job was started, not that the document arrived.
CPoly SfHTTPGetFileAsync(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strFile = VhText(pArgs[2]).value_or("");
    VhGuardPath(strFile);
    if (pArgs[0].Tag() != kPolyString) return Bool(false);
    const std::string strServer = VhText(pArgs[0]).value_or("");
    if (ExeRuleRefuses(pArgs[2], strServer)) return Bool(false);
    const std::filesystem::path target = VhGuardWritePath(strFile);
    const std::optional<std::string> user = VhText(pArgs[4]);
    const std::optional<std::string> password = VhText(pArgs[5]);
    // A user or password that is not given goes on as a null pointer, which keeps it distinct from
    // an empty text. The temporaries behind the c_str() calls live until StartHttpJob returns.
    return Bool(StartHttpJob(strServer.c_str(), VhText(pArgs[1]).value_or("").c_str(),
                             target.string().c_str(), VhRoutineAtom(pArgs[3]),
                             user ? user->c_str() : nullptr, password ? password->c_str() : nullptr,
                             g_nHttpPort) != 0);
}

// Joins user and password with a colon and encodes them as HTTP basic authentication does: "a" and
// "b" become "a:b" and then "YTpi". The scheme word is not part of the result.
CPoly SfHTTPCreateAuthorization(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The whole text, however long; no files on the way.
    const std::string strJoined =
        VhText(pArgs[0]).value_or("") + ":" + VhText(pArgs[1]).value_or("");
    return Text(thread, Base64Encode(std::span(reinterpret_cast<const uint8_t*>(strJoined.data()),
                                               strJoined.size())));
}

CPoly SfHTTPSetAuthorization(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SetHttpAuthorization(VhText(pArgs[0]).value_or("").c_str());
    return CPoly::Nil();
}

// ---- transfers and the downloader ----

CPoly SfRemoteGetFile(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = VhText(pArgs[0]).value_or("");
    VhGuardPath(strName);
    // Both names pass a guard before anything starts: the host's file as a path, the local one as
    // a place scripts may write to.
    const std::filesystem::path target = VhGuardWritePath(VhText(pArgs[1]).value_or(""));
    return Bool(StartRemoteGetFile(strName, target.string(), VhRoutineAtom(pArgs[2])) != 0);
}

CPoly SfRemoteSendFile(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfXferCheckHealth(RuntimeThread&, CPoly*, uint32_t) { return Bool(true); }

CPoly SfXferGetNrJobs(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(0); }

CPoly SfXferPurgeDead(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

CPoly SfXFerVis(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfAddVeldlTask(RuntimeThread&, CPoly* pArgs, uint32_t) {
    AMT(VhText(pArgs[0]).value_or(""));
    // True whatever AMT does with the text, so the result tells a script nothing about the
    // outcome.
    return Bool(true);
}
