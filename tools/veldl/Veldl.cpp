/*
 * Turns one task string into an installed package. ClassifyVeldlTask sorts the task; an address is
 * first fetched into a private temporary folder, a local package is used where it lies, and both
 * routes end in Install. Install checks the names, imports the package with TakeScripts as the
 * callback for its scripts, writes the markers and only then sends the notice, so a client that
 * hears it finds the files in place. VeldlMain wraps the run: modules first, then the probe
 * listener, then the task.
 */
#include "tools/veldl/Veldl.h"

#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "actors/model/ActorPackage.h"
#include "app/Startup.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "net/download/PackageCheck.h"
#include "platform/desktop/DownloaderProbe.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/storage/CompoundFile.h"
#include "platform/storage/RegistryStore.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Thread.h"
#include "platform/web/HttpClient.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/core/ScriptSystem.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReadMode = platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::AnsiCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size test comes first because the unsigned subtraction below would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() &&
           platform::AnsiCompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

// The address split into the server ("host" or "host:port") and the object.
std::optional<platform::CHttpTarget> ParseAddress(const std::string& strTask) {
    platform::CHttpTarget target;
    size_t nStart = 0;
    if (StartsWithNoCase(strTask, "https://")) {
        target.m_bSecure = true;
        nStart = 8;
    } else if (StartsWithNoCase(strTask, "http://")) {
        nStart = 7;
    } else {
        return std::nullopt;
    }
    const size_t nSlash = strTask.find('/', nStart);
    target.m_strServer =
        strTask.substr(nStart, nSlash == std::string::npos ? std::string::npos : nSlash - nStart);
    target.m_strObject = nSlash == std::string::npos ? "/" : strTask.substr(nSlash);
    if (target.m_strServer.empty()) return std::nullopt;
    // Spaces and control characters would break up the HTTP request line. The unsigned type
    // matters: as negative chars, bytes from 0x80 up would be refused too.
    for (unsigned char c : strTask)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    for (char c : target.m_strServer)
        if (c == '@' || c == '?' || c == '#' || c == '\\') return std::nullopt;
    return target;
}

// The result is false on every call, so that callers can trace and leave in one return statement.
bool Fail(const char* pszWhat, const std::string& strTask) {
    DebugLogF("F veldl %s: %s\n", pszWhat, strTask.c_str());
    return false;
}

// A private folder for the download, removed with the object.
class CWorkFolder {
public:
    CWorkFolder() : m_folder(platform::CreatePrivateFolder(platform::TempFolder(), "veldl-")) {}
    ~CWorkFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!m_folder.empty()) fs::remove_all(m_folder, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    CWorkFolder(const CWorkFolder&) = delete;
    CWorkFolder& operator=(const CWorkFolder&) = delete;
    const fs::path& Path() const { return m_folder; }

private:
    fs::path m_folder;
};

bool Fetch(const platform::CHttpTarget& target, const fs::path& file, const std::string& strTask) {
    platform::CHttpBodyLimit limit;
    limit.m_nCap = kVeldlMaxPackage;
    platform::CHttpAnswer answer = platform::HttpFetch(target, nullptr, limit);
    if (!answer.m_bSent || answer.m_nError) {
        DebugLogF("F veldl fetch %u: %s\n", answer.m_nError, strTask.c_str());
        return false;
    }
    std::optional<std::string> status = platform::HttpQueryHeader(answer, 19);
    // The status is compared as text: "200" passes, while "302" and "404" end the fetch before a
    // file is created.
    if (!status || status->size() != 3 || (*status)[0] != '2') return Fail("status", strTask);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(answer.m_strBody.data(), std::streamsize(answer.m_strBody.size()));
    // Closing flushes the buffer, so a write that fails late, as on a full disk, still shows in
    // good().
    out.close();
    return out.good() || Fail("write", strTask);
}

// Writes the stream to the file through a temporary one beside it, so that no half file is left.
bool WriteStream(platform::CStream& stream, const fs::path& file) {
    uint32_t nError = 0;
    // The temporary file shares the target's folder so that the rename stays within one file
    // system.
    const fs::path temp =
        platform::CreateWriterFile(file.parent_path(), "veldl.", ".part", &nError);
    if (temp.empty()) return false;
    bool bOk = platform::StgSucceeded(stream.Seek(0, platform::STREAM_SEEK_SET));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        std::vector<char> buffer(64 * 1024);
        while (bOk) {
            uint32_t nRead = 0;
            bOk =
                platform::StgSucceeded(stream.Read(buffer.data(), uint32_t(buffer.size()), &nRead));
            // A successful read of zero bytes is the end of the stream; a failed one clears bOk,
            // which keeps the partial copy from being renamed.
            if (!bOk || nRead == 0) break;
            out.write(buffer.data(), nRead);
        }
        out.close();
        bOk = bOk && out.good();
    }
    std::error_code ec;
    if (bOk) fs::rename(temp, file, ec);
    if (!bOk || ec) fs::remove(temp, ec);
    return bOk && !ec;
}

// The source store of the base folder, unless the client holds it (or there is none).
std::shared_ptr<CAkasha> FreeStore() {
    const fs::path file = platform::BaseFolder() / kAkashaFileName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return nullptr;
    std::string strError;
    if (!ScriptSystemOpenStore(file, "", strError)) {
        DebugLogF("W veldl store: %s\n", strError.c_str());
        return nullptr;
    }
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return pStore && pStore->IsOpen() ? pStore : nullptr;
}

// The package's scripts: staged beside the markers, then stored when the store is free. Exec
// commands of the file are traced and skipped.
bool TakeScripts(platform::CStream& scripts, const fs::path& staged) {
    if (!WriteStream(scripts, staged)) return false;
    std::shared_ptr<CAkasha> pStore = FreeStore();
    if (!pStore) return true;  // the client imports them on arrival
    {
        // Locals go in reverse order, so the bulk change ends while the source lock is still held.
        // Swapping these two lines would end it after the unlock.
        COwnerMutexGuard lock(SourceLock());
        CAkashaBulkChange bulk(*pStore);
        pStore->_FileToAkasha(staged, nullptr, false);
    }
    std::error_code ec;
    fs::remove(staged, ec);
    return true;
}

bool Install(const fs::path& package, const std::string& strTask) {
    std::vector<std::pair<std::string, std::string>> outfits;
    {
        // The storage is opened with exclusive sharing, so this scope closes it before
        // ImportActorPackage is given the same path. The outfit list is kept outside for the later
        // steps.
        std::unique_ptr<platform::CStorage> pRoot;
        if (platform::StgFailed(platform::CompoundFile::Open(package.string(), kReadMode, &pRoot)))
            return Fail("no package", strTask);
        std::string strBad;
        if (!CheckPackageNames(*pRoot, &strBad)) {
            DebugLogF("F veldl name %s: %s\n", strBad.c_str(), strTask.c_str());
            return false;
        }
        outfits = PackageOutfits(*pRoot);
    }
    // This also guards outfits[0] in the callback below.
    if (outfits.empty()) return Fail("no outfit", strTask);
    const fs::path base = platform::BaseFolder();
    CPackageImport how;
    // A package has one script file however many outfits it carries, named after the first in the
    // list. The captures by reference hold because the import runs within this function.
    how.m_fnScripts = [&](platform::CStream& scripts) {
        return TakeScripts(scripts, base / ArrivalFileName(outfits[0].first, outfits[0].second,
                                                           kStagedScriptsExtension));
    };
    if (!ImportActorPackage(package.string(), how)) return Fail("install", strTask);
    for (const auto& [strTemplate, strOutfit] : outfits) {
        std::ofstream marker(base / ArrivalFileName(strTemplate, strOutfit, kArrivedExtension),
                             std::ios::binary | std::ios::trunc);
        if (!marker) return Fail("marker", strTask);
    }
    // The answer is not looked at: the install counts as done even when no client is listening.
    platform::NotifyListeners(platform::ClientEndpointFolder(),
                              {platform::kFilesArrivedMessage, 0, {}});
    return true;
}

}  // namespace

EVeldlTask ClassifyVeldlTask(const std::string& strTask, fs::path* pPackage) {
    if (StartsWithNoCase(strTask, "http://") || StartsWithNoCase(strTask, "https://"))
        return ParseAddress(strTask) ? EVeldlTask::Address : EVeldlTask::Refused;
    // The NUL test matters because file calls stop at the first NUL: "a.txt\0.QBX" would pass the
    // suffix test but open "a.txt".
    if (strTask.empty() || strTask.find('\0') != std::string::npos ||
        strTask.find("://") != std::string::npos || !EndsWithNoCase(strTask, ".QBX"))
        return EVeldlTask::Refused;
    std::error_code ec;
    // Both paths are made canonical, so "..", links and a linked base folder cannot distort the
    // comparison below.
    const fs::path base = fs::canonical(platform::BaseFolder(), ec);
    if (ec) return EVeldlTask::Refused;
    fs::path path(strTask);
    if (path.is_relative()) path = base / path;
    const fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real, ec)) return EVeldlTask::Refused;
    // Inside the base folder: every component of the base is a prefix of the real path.
    auto [itBase, itReal] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    // Comparing components rather than text keeps "/a/bc/x.QBX" out of the base "/a/b". The second
    // test refuses a path equal to the base.
    if (itBase != base.end() || itReal == real.end()) return EVeldlTask::Refused;
    if (pPackage) *pPackage = real;
    return EVeldlTask::Package;
}

int RunVeldlTask(const std::string& strTask) {
    // Exceptions become exit code 1 here, so VeldlMain still reaches EndToolProgram.
    try {
        fs::path package;
        switch (ClassifyVeldlTask(strTask, &package)) {
            case EVeldlTask::Refused:
                Fail("refused", strTask);
                return 1;
            case EVeldlTask::Package:
                return Install(package, strTask) ? 0 : 1;
            case EVeldlTask::Address:
                break;
        }
        // Lives until the return, so the fetched file outlasts Install and is then removed on
        // success and failure alike.
        CWorkFolder work;
        if (work.Path().empty()) return Fail("temp", strTask), 1;
        const fs::path file = work.Path() / "package.QBX";
        // The dereference needs no test: the task was classed as Address only because the same
        // parse succeeded.
        if (!Fetch(*ParseAddress(strTask), file, strTask)) return 1;
        return Install(file, strTask) ? 0 : 1;
    } catch (...) {
        DebugLogF("C veldl %s\n", strTask.c_str());
        return 1;
    }
}

std::unique_ptr<platform::CMessageEndpoint> ListenAsDownloader() {
    const fs::path folder = platform::DownloaderEndpointFolder();
    std::string strError;
    if (folder.empty() || !platform::MakePrivateRuntimeFolder(folder, strError)) {
        DebugLogF("F veldl listen %s\n", strError.c_str());
        return nullptr;
    }
    // The process id gives downloaders running side by side different endpoint names in the shared
    // folder.
    auto pEndpoint = std::make_unique<platform::CMessageEndpoint>(
        folder, "veldl-" + std::to_string(platform::CurrentProcessId()),
        [](const platform::ProcessMessage& msg) {
            platform::EndpointAnswer answer;
            // Both the message and its parameter must match; anything else gets the default
            // answer.
            if (msg.nMessage == platform::kDownloaderProbeMessage &&
                uint32_t(msg.nParam) == platform::kProbeIdentifyingValue)
                answer.nResult = platform::kDownloaderReplyValue;
            return answer;
        });
    if (pEndpoint->State() != platform::CMessageEndpoint::EState::eListening) {
        DebugLogF("F veldl listen %s\n", pEndpoint->Error().c_str());
        return nullptr;
    }
    return pEndpoint;
}

int VeldlMain(int argc, char** argv) {
    if (argc != 2) return 2;
    // No user interface: boxes go to the trace log and are answered as that mode answers.
    ZombieMode = 1;
    std::string strError;
    int nResult = 1;
    if (AppInit({}, strError)) {
        // The named variable keeps the endpoint alive during the task. A null one is accepted: the
        // task runs without answering probes.
        std::unique_ptr<platform::CMessageEndpoint> pListener = ListenAsDownloader();
        nResult = RunVeldlTask(argv[1]);
    } else {
        DebugLogF("F veldl start %s\n", strError.c_str());
    }
    // Reached after a failed AppInit too; only a wrong argument count returns earlier, with 2.
    EndToolProgram(true);
    return nResult;
}
