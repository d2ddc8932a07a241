/*
 * Keeps the settings that a start depends on up to date, and asks a client at an endpoint whether
 * it is already running. The functions share no state but the settings and the host identifier,
 * which ReadHostID sets and HostID hands out. The source store's reset combines a stored level
 * number with a comparison of the script files' write times against those kept from an earlier
 * call; either one can lead to the file's deletion.
 */
#include "app/AppInstance.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/StartActions.h"
#include "base/settings/Registry.h"
#include "platform/desktop/ClientProbe.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/FindData.h"
#include "platform/files/Path.h"
#include "platform/storage/RegistryStore.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

constexpr char kSourceStoreFile[] = "TARN2.AKA";
constexpr char kUniTimesSection[] = "UNITimes";
constexpr uint32_t kUniTimesWalkLimit = 50000;

platform::GUID g_hostID;

// Compares the last four characters without regard to case, so "Main.UNI" passes; a name of three
// characters fails before the subtraction could wrap below zero.
bool IsUniFile(const std::string& strName) {
    if (strName.size() < 4) return false;
    std::string strExt = strName.substr(strName.size() - 4);
    for (char& c : strExt) c = char(std::tolower(static_cast<unsigned char>(c)));
    return strExt == ".uni";
}

void DeleteSourceStore() {
    std::error_code ec;
    if (std::optional<std::filesystem::path> file =
            platform::MatchFileInFolder(platform::BaseFolder(), kSourceStoreFile))
        std::filesystem::remove(*file, ec);
}

}  // namespace

std::optional<std::string> FindRunningInstance(const std::filesystem::path& endpoint,
                                               std::chrono::milliseconds limit) {
    const int32_t nValue = int32_t(platform::kProbeIdentifyingValue);
    std::optional<platform::EndpointAnswer> answer =
        platform::CallEndpoint(endpoint, {0x4A3, nValue, {}}, limit);
    // This answer carries the identity, so an empty text counts as no client. It is returned only
    // after the second call gives the expected reply value.
    if (!answer || answer->nResult == 0 || answer->strText.empty()) return std::nullopt;
    std::optional<platform::EndpointAnswer> reply =
        platform::CallEndpoint(endpoint, {0x4A5, nValue, {}}, limit);
    if (!reply || reply->nResult != int64_t(platform::kProbeReplyValue)) return std::nullopt;
    return answer->strText;
}

bool RaiseRunningInstance(const std::filesystem::path& endpoint, std::chrono::milliseconds limit) {
    std::optional<platform::EndpointAnswer> answer = platform::CallEndpoint(
        endpoint, {0x4A5, int32_t(platform::kProbeIdentifyingValue), platform::kProbeRaiseText},
        limit);
    return answer && answer->nResult == int64_t(platform::kProbeReplyValue);
}

void WriteProgramPaths() {
    const std::filesystem::path program = platform::ProgramFile();
    const std::string strKept = RegGetProductString("Directories", "ExeToStartQ7", "");
    std::error_code ec;
    if (strKept.empty() || !std::filesystem::is_directory(strKept, ec))
        RegPutProductString("Directories", "ExeToStartQ7", program.string());
    RegPutProductString("Directories", "ExeToStart2",
                        (platform::BaseFolder() / program.filename()).string());
}

void MakeTempFolder() {
    std::error_code ec;
    std::filesystem::create_directories(platform::BaseFolder() / "Temp", ec);
}

void ResetSourceStore() {
    // A missing level reads as empty text, which atoi turns into 0: a first run deletes, as does
    // "10", while "11" keeps the file.
    if (std::atoi(RegGetProductString("Settings", "AkashaUpdate", "").c_str()) <
        kSourceStoreResetLevel)
        DeleteSourceStore();
    RegPutProductString("Settings", "AkashaUpdate", std::to_string(kSourceStoreResetLevel));
    // The write times are compared and refreshed only while the setting is "1"; after a spell with
    // it off, the comparison is with the times of the last call.
    if (RegGetProductString("Settings", "AlwaysDelAka", "0") == "1" && UniSourcesChanged())
        DeleteSourceStore();
}

bool UniSourcesChanged() {
    bool bChanged = false;
    const std::filesystem::path folder = platform::HostPath("TROLM");
    for (const platform::CFindData& data : platform::ListFolder(folder)) {
        if ((data.m_nAttributes & platform::kFileAttrDirectory) || !IsUniFile(data.m_strName))
            continue;
        std::array<uint8_t, 8> kept{};
        std::array<uint8_t, 8> time{};
        // Least significant byte first, so the stored form does not depend on the machine: 0x0102
        // becomes 02 01 and six zero bytes.
        for (size_t i = 0; i < time.size(); ++i) time[i] = uint8_t(data.m_nLastWrite >> (8 * i));
        // A file without a kept time counts as changed too; storing its time below keeps the next
        // call from reporting it again.
        if (RegGetProductBinary(kUniTimesSection, data.m_strName, kept) && kept == time) continue;
        bChanged = true;
        RegPutProductBinary(kUniTimesSection, data.m_strName, time);
    }
    platform::CRegKey key;
    if (key.Open(platform::ERegRoot::CurrentUser,
                 RegProductBasePath() + "\\" + kUniTimesSection, platform::ERegAccess::All) != 0)
        return bChanged;
    uint32_t nIndex = 0;
    for (uint32_t nStep = 0;; ++nStep) {
        // A section that never ends counts as changed.
        if (nStep >= kUniTimesWalkLimit) return true;
        std::string strName;
        platform::CRegValue value;
        if (key.EnumValue(nIndex, strName, value) != 0) break;
        if (platform::MatchFileInFolder(folder, strName)) {
            // The index moves on only past a value that stays, because a deletion brings the next
            // value to the same index: of A, B and C with B's file gone, C is found at 1 after B.
            ++nIndex;
            continue;
        }
        key.DeleteValue(strName);
        bChanged = true;
    }
    return bChanged;
}

platform::GUID ReadHostID() {
    const std::string strKept = RegGetString("Settings", "HostID", "");
    if (std::optional<platform::GUID> guid =
            platform::GuidFromText(std::string_view(strKept).substr(0, platform::kGuidTextLength))) {
        g_hostID = *guid;
        return g_hostID;
    }
    g_hostID = platform::NewGuid();
    RegPutString("Settings", "HostID", platform::GuidToText(g_hostID));
    return g_hostID;
}

// A reference to the shared value, so a later ReadHostID shows through it.
const platform::GUID& HostID() { return g_hostID; }

void MakeInstallID() {
    if (!RegGetString("Settings", "InstallID", "").empty()) return;
    RegPutString("Settings", "InstallID", platform::GuidToText(platform::NewGuid()));
}

void LoadLastStyle() {
    LoadUIStyle(RegGetProductString("Selections", "LastStyle", "").c_str());
}

void RunStartActionLists() {
    RunAfterUpdateActions();
    RunFirstStartActions();
    RunPostInitActions();
    Symbols.Add("OwnerTagHook");
    ImportPendingSources();
}
