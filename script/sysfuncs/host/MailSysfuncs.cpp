#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/FileTools.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/TempFile.h"
#include "platform/text/Text1252.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"

namespace fs = std::filesystem;

namespace {

// The desktop's mail composer: it opens a new mail with the file attached, which the user
// completes and sends, as the mail program's dialog did.
constexpr char kComposer[] = "xdg-email";
// What the composer answers when it finds no mail program.
constexpr int kComposerNoMailer = 3;
constexpr int32_t kNoMail = -2;
constexpr int32_t kBadArguments = -1;
// The composer's own number for a file that is not there.
constexpr int32_t kFileMissing = 2;
// Room for a name of the host's folders.
constexpr size_t kNameMax = 200;

std::mutex g_folderLock;
fs::path g_folder;  // the private folder of the renamed copies; guarded by g_folderLock

// A name that stays one name in its folder: separators and wildcards become "_", and so does a
// leading dot (no "..", no hidden file).
std::string AttachmentName(const std::string& strDest, const fs::path& source) {
    std::string strName =
        strDest.empty() ? platform::Utf8ToAnsi(source.filename().string()) : strDest;
    if (strName.size() > kNameMax) strName.resize(kNameMax);
    MakeValidFileName(strName.data());
    if (strName.empty() || strName[0] == '.') strName.insert(0, "_");
    return strName;
}

// A copy of the file under the name, in a folder of its own inside the private folder (the
// composer may read it after the call), or an empty path.
fs::path RenamedCopy(const fs::path& source, const std::string& strName) {
    std::lock_guard guard(g_folderLock);
    if (g_folder.empty())
        g_folder = platform::CreatePrivateFolder(platform::TempFolder(), "tess-mail-");
    if (g_folder.empty()) return {};
    fs::path folder = platform::CreatePrivateFolder(g_folder, "a");
    if (folder.empty()) return {};
    fs::path copy = folder / platform::AnsiToUtf8(strName);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || !fs::copy_file(source, copy, ec)) {
        fs::remove_all(folder, ec);
        return {};
    }
    return copy;
}

CPoly SfMAPISendMail(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!platform::FindProgram(kComposer)) return CPoly::Int(kNoMail);
    if (pArgs[0].m_nTag != kPolyString || !(pArgs[1].IsNil() || pArgs[1].m_nTag == kPolyString)) {
        SysfuncArgTypeError(SfMAPISendMail, pArgs, nArgs);
        return CPoly::Int(kBadArguments);
    }
    // Only a file the script may read is handed over.
    fs::path attachment = CheckPathAccess(pArgs[0].Chars());
    if (!pArgs[1].IsNil()) {
        attachment = RenamedCopy(attachment, AttachmentName(pArgs[1].Chars(), attachment));
        if (attachment.empty()) return CPoly::Int(kFileMissing);
    }
    int nExit = 0;
    uint32_t nError = platform::RunProgram(
        {kComposer, "--attach", platform::Utf8ToAnsi(attachment.string())}, nExit);
    if (nError) return CPoly::Int(kNoMail);
    return CPoly::Int(nExit == kComposerNoMailer ? kNoMail : nExit);
}

}  // namespace

void MailSysfuncsExit() {
    std::lock_guard guard(g_folderLock);
    std::error_code ec;
    if (!g_folder.empty()) fs::remove_all(g_folder, ec);
    g_folder.clear();
}

std::span<SysfuncRecord> MailSysfuncTable() {
    static SysfuncRecord table[] = {[] {
        SysfuncRecord record = SysfuncFixedRecord(
            "MAPISendMail", SfMAPISendMail, 2, {kPolyString, kPolyString}, kPolyInt,
            "(sFile, [sDestFile]) send <sFile> per Mail\nFile may be named <sDestFile> at "
            "recipient\nreturns ErrorCode");
        record.m_nClass = CAP_QUERY;
        record.m_nMinArgs = 1;
        return record;
    }()};
    return table;
}
