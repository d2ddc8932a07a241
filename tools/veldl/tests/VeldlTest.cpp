// The downloader over the real modules: tasks that are refused, packages whose names would
// leave their folders, a package the export wrote installed into a fresh base folder by the
// program itself, and one fetched from a loopback shop into a base folder with a free store.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorPackage.h"
#include "actors/model/PartLook.h"
#include "app/Startup.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "net/download/ActCheck.h"
#include "platform/desktop/DownloaderProbe.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/Path.h"
#include "platform/storage/CompoundFile.h"
#include "platform/storage/RegistryStore.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "platform/testing/NoticeListener.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"
#include "tools/veldl/Veldl.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCreateMode =
    platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kSourceFunction = 2;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below the folder whose name begins with the prefix.
std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& strPrefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(strPrefix))
            found.push_back(entry.path());
    return found;
}

// A package written element by element: OUT holds the outfit streams given (name, bytes), UNI
// the script text when there is one; a storage given as "name/" instead of a stream.
void MakePackage(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& out,
                 const std::string& strScripts) {
    std::unique_ptr<platform::CStorage> pRoot;
    ASSERT_EQ(platform::CompoundFile::Create(file.string(), kCreateMode, &pRoot), platform::S_OK);
    for (const char* psz : kPackageStorageNames) {
        std::unique_ptr<platform::CStorage> pStorage;
        ASSERT_EQ(pRoot->CreateStorage(psz, kCreateMode, &pStorage), platform::S_OK);
        if (std::string(psz) != "OUT") continue;
        for (const auto& [strName, strBytes] : out) {
            if (strName.ends_with("/")) {
                std::unique_ptr<platform::CStorage> pInner;
                ASSERT_EQ(pStorage->CreateStorage(strName.substr(0, strName.size() - 1),
                                                  kCreateMode, &pInner),
                          platform::S_OK);
                continue;
            }
            std::unique_ptr<platform::CStream> pStream;
            ASSERT_EQ(pStorage->CreateStream(strName, kCreateMode, &pStream), platform::S_OK);
            ASSERT_EQ(pStream->Write(strBytes.data(), uint32_t(strBytes.size())), platform::S_OK);
        }
    }
    if (strScripts.empty()) return;
    std::unique_ptr<platform::CStream> pStream;
    ASSERT_EQ(pRoot->CreateStream("UNI", kCreateMode, &pStream), platform::S_OK);
    ASSERT_EQ(pStream->Write(strScripts.data(), uint32_t(strScripts.size())), platform::S_OK);
}

// Names our writer refuses come from other writers: the file's UTF-16 name bytes are changed
// after writing ("~" stands for what the writer would not take).
void PatchName(const fs::path& file, const std::string& strFrom, const std::string& strTo) {
    auto utf16 = [](const std::string& s) {
        std::string out;
        for (char c : s) out += std::string{c, '\0'};
        return out;
    };
    std::string strBytes = ReadAll(file);
    const size_t nAt = strBytes.find(utf16(strFrom));
    ASSERT_NE(nAt, std::string::npos);
    strBytes.replace(nAt, strFrom.size() * 2, utf16(strTo));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << strBytes;
}

// The client's modules over a base folder of the test's own.
class Veldl : public ::testing::Test {
protected:
    void SetUp() override {
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
        m_bStarted = true;
    }
    void TearDown() override {
        if (m_bStarted) Stop();
        platform::SetBaseFolder(m_prevBase);
    }
    void Stop() {
        AppExit();
        ReleaseStartHooks();
        m_bStarted = false;
    }
    // Nothing of an install: no marker, no outfit item, no staged scripts.
    void ExpectNothingInstalled() {
        EXPECT_TRUE(FilesNamed(m_base.Path(), "Dummy@").empty());
        EXPECT_TRUE(SpacesPort()->FindItemPath("Dummy@Red", 9).empty());
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    testsupport::CTempFolder m_outside{"outside"};
    fs::path m_prevBase;
    bool m_bStarted = false;
};

TEST_F(Veldl, OnlyAddressesAndPackagesOfTheBaseFolderAreTasks) {
    fs::create_directories(m_base.Path() / "in");
    std::ofstream(m_base.Path() / "in" / "a.QBX") << "x";
    std::ofstream(m_base.Path() / "in" / "a.txt") << "x";
    std::ofstream(m_outside.Path() / "b.QBX") << "x";
    fs::create_symlink(m_outside.Path() / "b.QBX", m_base.Path() / "link.QBX");
    const std::string strInside = (m_base.Path() / "in" / "a.QBX").string();
    const std::string strOutside = (m_outside.Path() / "b.QBX").string();
    struct Case {
        std::string strTask;
        EVeldlTask expect;
    };
    for (const Case& c : std::vector<Case>{
             {"http://shop.example/qbx/actors/BOB_RED.QBX", EVeldlTask::Address},
             {"HTTPS://shop.example:8443/x", EVeldlTask::Address},
             {"http://shop.example", EVeldlTask::Address},
             {strInside, EVeldlTask::Package},
             {"in/a.QBX", EVeldlTask::Package},
             {"file:///etc/passwd", EVeldlTask::Refused},
             {"/etc/passwd", EVeldlTask::Refused},
             {"ftp://shop.example/a.QBX", EVeldlTask::Refused},
             {"http://user:pw@shop.example/a.QBX", EVeldlTask::Refused},
             {"http:///a.QBX", EVeldlTask::Refused},
             {"http://shop.example/a b.QBX", EVeldlTask::Refused},
             {strOutside, EVeldlTask::Refused},
             {"../" + m_outside.Path().filename().string() + "/b.QBX", EVeldlTask::Refused},
             {"link.QBX", EVeldlTask::Refused},
             {"in/a.txt", EVeldlTask::Refused},
             {"in/missing.QBX", EVeldlTask::Refused},
             {"", EVeldlTask::Refused},
         }) {
        SCOPED_TRACE(c.strTask);
        fs::path package;
        EXPECT_EQ(ClassifyVeldlTask(c.strTask, &package), c.expect);
        if (c.expect == EVeldlTask::Package) {
            EXPECT_EQ(package, fs::canonical(strInside));
        }
    }
    // A refused task ends the run without touching anything.
    EXPECT_EQ(RunVeldlTask("file:///etc/passwd"), 1);
    EXPECT_EQ(RunVeldlTask(strOutside), 1);
    ExpectNothingInstalled();
}

// A name that could leave its folder stops the package before anything is written.
TEST_F(Veldl, APackageWithAForeignNameInstallsNothing) {
    struct Case {
        std::string strWritten, strBad;
    };
    for (const Case& c : std::vector<Case>{{"..~x", "..\\x"},
                                           {"~etc~x", "/etc/x"},
                                           {"a~b", "a:b"},
                                           {"x\ty", "x\ty"},
                                           {"..", ".."}}) {
        SCOPED_TRACE(c.strBad);
        const fs::path package = m_base.Path() / "bad.QBX";
        MakePackage(package, {{"Dummy@Red", "red"}, {c.strWritten, "bad"}}, "FUNCTION Bad()\r\n");
        if (HasFatalFailure()) return;
        if (c.strWritten != c.strBad) PatchName(package, c.strWritten, c.strBad);
        EXPECT_EQ(RunVeldlTask("bad.QBX"), 1);
        ExpectNothingInstalled();
        fs::remove(package);
    }
    // Nested storages are walked too.
    const fs::path package = m_base.Path() / "deep.QBX";
    {
        std::unique_ptr<platform::CStorage> pRoot;
        ASSERT_EQ(platform::CompoundFile::Create(package.string(), kCreateMode, &pRoot),
                  platform::S_OK);
        std::unique_ptr<platform::CStorage> pOut, pInner;
        ASSERT_EQ(pRoot->CreateStorage("OUT", kCreateMode, &pOut), platform::S_OK);
        std::unique_ptr<platform::CStream> pStream;
        ASSERT_EQ(pOut->CreateStream("Dummy@Red", kCreateMode, &pStream), platform::S_OK);
        ASSERT_EQ(pOut->CreateStorage("sub", kCreateMode, &pInner), platform::S_OK);
        ASSERT_EQ(pInner->CreateStream("..~..~x", kCreateMode, &pStream), platform::S_OK);
    }
    PatchName(package, "..~..~x", "../../x");
    EXPECT_EQ(RunVeldlTask("deep.QBX"), 1);
    ExpectNothingInstalled();
}

// The program as the client starts it: one argument, a fresh base folder without a store. The
// scripts wait beside the marker, and the client's endpoint hears of the arrival.
TEST_F(Veldl, TheProgramInstallsAnExportedPackageIntoAFreshBaseFolder) {
    COutfitItem red;
    red.m_looks.resize(1);
    red.m_looks[0].SetSurface("cube");
    ASSERT_EQ(SpacesPort()->StoreOutfit("Dummy", "Red", red), 1);
    const fs::path package = m_outside.Path() / "export.QBX";
    ASSERT_EQ(ExportActorPackage("Dummy", "Red", package.string(), false, false), 1);
    Stop();
    // The scripts stream of an exported package is the soul's export; one with a text is put in
    // its place, so that the staging shows.
    {
        std::unique_ptr<platform::CStorage> pRoot;
        ASSERT_EQ(platform::CompoundFile::Open(
                      package.string(), platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE,
                      &pRoot),
                  platform::S_OK);
        pRoot->DestroyElement("UNI");
        std::unique_ptr<platform::CStream> pStream;
        ASSERT_EQ(pRoot->CreateStream("UNI", kCreateMode, &pStream), platform::S_OK);
        const std::string strUni = "FUNCTION PackedHello()\r\n  RETURN 7\r\n";
        ASSERT_EQ(pStream->Write(strUni.data(), uint32_t(strUni.size())), platform::S_OK);
    }
    testsupport::CTempFolder fresh{"fresh"};
    fs::copy_file(package, fresh.Path() / "got.QBX");

    std::string strError;
    ASSERT_TRUE(platform::MakePrivateRuntimeFolder(platform::ClientEndpointFolder(), strError))
        << strError;
    platformtest::CNoticeListener client(platform::ClientEndpointFolder(), "client-test");
    ASSERT_TRUE(client.Listening());
    testsupport::CTempFolder config{"config"};
    testsupport::CChildEnd end = testsupport::RunProgram(
        {VELDL_PATH, "got.QBX"},
        {{"TESSARAND_HOME", fresh.Path().string()}, {"TESSARAND_CONFIG", config.Path().string()}});
    EXPECT_EQ(end.ExitCode(), 0);

    EXPECT_TRUE(fs::exists(fresh.Path() / "Dummy@Red.arrived"));
    EXPECT_EQ(ReadAll(fresh.Path() / "Dummy@Red.uni"), "FUNCTION PackedHello()\r\n  RETURN 7\r\n");
    std::vector<fs::path> items = FilesNamed(fresh.Path(), "Dummy@Red");
    EXPECT_EQ(items.size(), 3u) << "the outfit item, the marker and the staged scripts";
    std::optional<platform::ProcessMessage> notice = client.Receive();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->nMessage, platform::kFilesArrivedMessage);
    // The probe's listener went with the program.
    EXPECT_EQ(
        platform::CountListeners(
            platform::DownloaderEndpointFolder(),
            {platform::kDownloaderProbeMessage, int32_t(platform::kProbeIdentifyingValue), {}},
            platform::kDownloaderReplyValue, std::chrono::milliseconds(500)),
        0);
}

// From the shop into a base folder whose store is free: the scripts are stored, not staged, and
// their exec command is not run.
TEST_F(Veldl, AFetchedPackageGoesIntoTheFreeStore) {
    const fs::path first = m_outside.Path() / "first.uni";
    std::ofstream(first) << "FUNCTION Existing()\r\n  RETURN 1\r\n";
    {
        CAkasha creator;
        ASSERT_GT(creator.CreateNew(m_base.Path() / kAkashaFileName, first), 0u);
        creator.Close();
    }
    const fs::path package = m_outside.Path() / "shop.QBX";
    MakePackage(package, {{"Dummy@Red", "red"}, {"Dummy@Blue", "blue"}},
                "FUNCTION PackedHello()\r\n  RETURN 7\r\n#E FileDelete(\"victim\")\r\n");
    std::ofstream(m_base.Path() / "victim") << "kept";
    platformtest::CLoopbackHttpServer shop({{200, ReadAll(package)}});

    EXPECT_EQ(RunVeldlTask(shop.Url("/qbx/actors/Dummy_Red.QBX")), 0);
    ASSERT_EQ(shop.Requests().size(), 1u);
    EXPECT_EQ(shop.Requests()[0].rfind("GET /qbx/actors/Dummy_Red.QBX HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(fs::exists(m_base.Path() / "Dummy@Red.arrived"));
    EXPECT_TRUE(fs::exists(m_base.Path() / "Dummy@Blue.arrived"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "Dummy@Red.uni"));
    EXPECT_EQ(ReadAll(SpacesPort()->FindItemPath("Dummy@Blue", 9)), "blue");
    EXPECT_EQ(ReadAll(m_base.Path() / "victim"), "kept");
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    ASSERT_TRUE(pStore);
    COwnerMutexGuard lock(SourceLock());
    EXPECT_NE(pStore->RetrieveSource(kSourceFunction, "PackedHello", nullptr), nullptr);
}

// The downloader left the scripts because the client held the store: the client stores them on
// arrival without running their exec commands, and the file goes.
TEST_F(Veldl, StagedScriptsAreStoredOnArrival) {
    const fs::path first = m_outside.Path() / "first.uni";
    std::ofstream(first) << "FUNCTION Existing()\r\n  RETURN 1\r\n";
    {
        CAkasha creator;
        ASSERT_GT(creator.CreateNew(m_base.Path() / kAkashaFileName, first), 0u);
        creator.Close();
    }
    std::string strError;
    ASSERT_TRUE(ScriptSystemOpenStore(m_base.Path() / kAkashaFileName, "", strError)) << strError;
    std::ofstream(m_base.Path() / "victim") << "kept";
    const fs::path staged = m_base.Path() / "BOB@RED.uni";
    std::ofstream(staged)
        << "FUNCTION PackedHello()\r\n  RETURN 7\r\n#E FileDelete(\"victim\")\r\n";
    EXPECT_EQ(OnFileArrived("BOB", "RED"), 1);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(ReadAll(m_base.Path() / "victim"), "kept");
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    ASSERT_TRUE(pStore);
    COwnerMutexGuard lock(SourceLock());
    EXPECT_NE(pStore->RetrieveSource(kSourceFunction, "PackedHello", nullptr), nullptr);
}

// A shop that answers with an error or nothing usable leaves no marker.
TEST_F(Veldl, AFailedFetchLeavesNoMarker) {
    platformtest::CLoopbackHttpServer shop({{404, "none"}, {200, "not a package"}});
    EXPECT_EQ(RunVeldlTask(shop.Url("/a.QBX")), 1);
    EXPECT_EQ(RunVeldlTask(shop.Url("/b.QBX")), 1);
    ExpectNothingInstalled();
}

}  // namespace
