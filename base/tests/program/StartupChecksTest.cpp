// The system library: machine values, start-up checks and the program update. Start-up checks
// and updates run in the child program ovsys_child, since they change process-wide handlers and
// replace the program file.
#include "base/program/StartupChecks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "base/math/Numeric.h"
#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/threads/Clock.h"
#include "platform/storage/RegistryStore.h"
#include "platform/testing/HostControl.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using reporttest::ReadFile;
using Env = testsupport::ChildEnv;  // nullopt: unset

// Runs program with args in this process's environment changed by env, with the sanitizers'
// own fault handling out of the way of ours; answers its exit status (-1 for a crash).
int RunChild(const fs::path& program, std::vector<std::string> args, Env env = {}) {
    // emplace leaves an ASAN_OPTIONS entry the caller already put in env unchanged. The options
    // turn off leak detection and let the child install its own segmentation fault handler.
    env.emplace("ASAN_OPTIONS", "detect_leaks=0:allow_user_segv_handler=1");
    // The program's path becomes the first element, so the caller's arguments start at argv[1] in
    // the child.
    args.insert(args.begin(), program.string());
    return testsupport::RunProgram(args, env).ExitCode();
}

// Points the registry store at a folder of its own for the life of the object.
class CScopedConfig {
public:
    // TESSARAND_CONFIG must already be set, since a std::string cannot be built from the null
    // pointer that getenv returns for an unset variable.
    CScopedConfig() : m_strOld(getenv("TESSARAND_CONFIG")) {
        setenv("TESSARAND_CONFIG", m_folder.Path().c_str(), 1);
        // Closed after the variable changes, so that a store opened under the old folder is not
        // carried on into this one.
        platform::CloseRegistry();
    }
    ~CScopedConfig() {
        // The destructor's body runs before the members are destroyed, so the old folder is back
        // in force and the store closed while m_folder still exists.
        setenv("TESSARAND_CONFIG", m_strOld.c_str(), 1);
        platform::CloseRegistry();
    }
    // A copy would put the old variable back a second time, possibly in the middle of another
    // object's life.
    CScopedConfig(const CScopedConfig&) = delete;
    CScopedConfig& operator=(const CScopedConfig&) = delete;
    std::string Folder() const { return m_folder.Path().string(); }

private:
    testsupport::CTempFolder m_folder{"config"};
    std::string m_strOld;
};

// Reads the child's name=value report. Each line is split at its first '=', so "base=/a=b" gives
// "/a=b" for base; lines without one are skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> ParseLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t nEq = line.find('=');
        if (nEq != std::string::npos) values[line.substr(0, nEq)] = line.substr(nEq + 1);
    }
    return values;
}

TEST(SysLibInit, KeepsTheMachineValuesAndPicksTheTickSource) {
    // Each run in a child: the tick source is program-wide.
    EXPECT_EQ(testsupport::InChild([] {
                  // A failed EXPECT inside the child would not reach this process's results, so
                  // the checks are folded into one flag and returned as the exit status, 0 for
                  // success.
                  SysLibInit();
                  bool bTsc = platform::TimeStampCounterWorks();
                  // The expected type follows from whether the time stamp counter works on this
                  // machine, so the test holds on both kinds.
                  uint32_t nType = bTsc ? kProcessorPentium : kProcessor486;
                  bool bOk = WindowsVersion == kWindowsVersionWord &&
                             (kWindowsVersionWord & 0x80000000u) == 0 && ProcessorType == nType &&
                             ProcessorTypeFill == nType && BoundsCheckerFlag == 0 &&
                             TickSource() == (bTsc ? ETickSource::TimeStampCounter
                                                   : ETickSource::TickCount);
                  return bOk ? 0 : 1;
              }),
              0);
    // Where reading the counter faults, the type drops and the millisecond tick stays, so that
    // a manual clock drives TickNow.
    EXPECT_EQ(testsupport::InChild([] {
                  // The fault has to be in place before SysLibInit, which picks the tick source.
                  // Where it cannot be arranged, the child reports success and this half checks
                  // nothing.
                  if (!platformtest::MakeTimeStampCounterFault()) return 0;  // no switch here
                  SysLibInit();
                  // The clock is set to 4242 milliseconds, and TickNow can only answer that number
                  // if it reads the millisecond tick instead of the counter.
                  platform::CManualClock clock(4242);
                  platform::CScopedClock scoped(clock);
                  bool bOk = ProcessorType == kProcessor486 && ProcessorTypeFill == kProcessor486 &&
                             TickSource() == ETickSource::TickCount && TickNow() == 4242u;
                  return bOk ? 0 : 1;
              }),
              0);
}

TEST(StartupChecks, BaseFolderTraceLogAndHandlersBySettings) {
    testsupport::CTempFolder folders("startup");
    fs::path existing = folders.Path() / "installed";
    fs::path logs = folders.Path() / "logs";
    fs::path home = folders.Path() / "home";
    for (const fs::path& f : {existing, logs, home}) fs::create_directories(f);
    // XDG_DATA_HOME must be set for this process. The child inherits it, so both sides arrive at
    // the same default folder.
    std::string strDefault = (fs::path(getenv("XDG_DATA_HOME")) / "tessarand").string();
    const std::string kMissing = "<missing>";

    struct Case {
        const char* pszWhat;
        std::vector<std::pair<std::string, std::string>> settings;  // "Section\Name", value
        std::optional<std::string> home;                            // TESSARAND_HOME
        // Only the names listed here are compared; the child reports more than each case cares
        // about.
        std::map<std::string, std::string> expect;
    };
    std::string strLogs = logs.string();
    // A default that is written back gains a closing '/', so base is ".../tessarand" while
    // PathName is ".../tessarand/"; a usable PathName stays exactly as it was stored. With
    // TESSARAND_HOME set the stored value is not touched, and "<missing>" is the child's own
    // fallback text, which shows that nothing was written. The later cases set the home folder so
    // that only the log and error settings vary.
    for (const Case& c : std::initializer_list<Case>{
             {"PathName missing: the default, written back",
              {{"Directories\\DebugLog", strLogs}}, std::nullopt,
              {{"base", strDefault}, {"PathName", strDefault + "/"}, {"trace", "1"}}},
             {"PathName names a missing folder: the default, written back",
              {{"Directories\\PathName", (folders.Path() / "gone").string()},
               {"Directories\\DebugLog", strLogs}},
              std::nullopt,
              {{"base", strDefault}, {"PathName", strDefault + "/"}}},
             {"PathName names a relative text: the default",
              {{"Directories\\PathName", "installed"}, {"Directories\\DebugLog", strLogs}},
              std::nullopt,
              {{"base", strDefault}, {"PathName", strDefault + "/"}}},
             {"PathName names an existing folder: kept",
              {{"Directories\\PathName", existing.string()}, {"Directories\\DebugLog", strLogs}},
              std::nullopt,
              {{"base", existing.string()}, {"PathName", existing.string()}}},
             {"PathName as written back, with its '/'",
              {{"Directories\\PathName", existing.string() + "/"}, {"Directories\\DebugLog", strLogs}},
              std::nullopt,
              {{"base", existing.string()}, {"PathName", existing.string() + "/"}}},
             {"TESSARAND_HOME wins and nothing is written",
              {{"Directories\\PathName", existing.string()}, {"Directories\\DebugLog", strLogs}},
              home.string(),
              {{"base", home.string()}, {"PathName", existing.string()}}},
             {"TESSARAND_HOME with PathName missing writes nothing",
              {{"Directories\\DebugLog", strLogs}}, home.string(),
              {{"base", home.string()}, {"PathName", kMissing}}},
             {"DebugLog - with ErrorLog 0: no trace log",
              {{"Directories\\DebugLog", "-"}, {"Settings\\ErrorLog", "0"}}, home.string(),
              {{"trace", "0"}}},
             {"DebugLog - with ErrorLog 1: the trace log",
              {{"Directories\\DebugLog", "-"}, {"Settings\\ErrorLog", "1"}}, home.string(),
              {{"trace", "1"}}},
             {"ErrorMode 2: terminate hook without fault handlers",
              {{"Directories\\DebugLog", strLogs}, {"Settings\\ErrorMode", "2"}}, home.string(),
              {{"ErrorMode", "2"}, {"filter", "0"}, {"terminate", "1"}}},
             {"ErrorMode missing: 1, with fault handlers",
              {{"Directories\\DebugLog", strLogs}}, home.string(),
              {{"ErrorMode", "1"}, {"filter", "1"}, {"terminate", "1"}, {"classes", "1"},
               {"program", "1"}}},
             {"ErrorMode 0: with fault handlers",
              {{"Directories\\DebugLog", strLogs}, {"Settings\\ErrorMode", "0"}}, home.string(),
              {{"ErrorMode", "0"}, {"filter", "1"}, {"terminate", "1"}}}}) {
        SCOPED_TRACE(c.pszWhat);
        // A new store for each case keeps settings from an earlier one, or values its child wrote
        // back, from leaking in.
        CScopedConfig config;
        for (const auto& [strKey, strValue] : c.settings) {
            size_t nSlash = strKey.find('\\');
            // The key is cut at its first backslash: "Settings\ErrorMode" becomes section Settings
            // and name ErrorMode.
            ASSERT_TRUE(RegPutProductString(strKey.substr(0, nSlash), strKey.substr(nSlash + 1),
                                            strValue));
        }
        // The child is another process and opens the store itself, so this process lets go of it
        // first.
        platform::CloseRegistry();
        fs::path out = folders.Path() / "out.txt";
        // A home of nullopt removes TESSARAND_HOME from the child's environment, so a value set
        // for the test run cannot decide the case.
        ASSERT_EQ(RunChild(TESS_OVSYS_CHILD, {"checks", out.string()},
                           {{"TESSARAND_CONFIG", config.Folder()}, {"TESSARAND_HOME", c.home}}),
                  0);
        // The same out.txt serves every case; the child opens it for writing from the start, which
        // drops the previous report.
        std::map<std::string, std::string> got = ParseLines(ReadFile(out));
        // A name the child did not report reads as an empty string and so fails the comparison
        // with the expected text.
        for (const auto& [strName, strValue] : c.expect) EXPECT_EQ(got[strName], strValue) << strName;
    }
}

// The program is a copy of ovsys_child in a folder of its own; the new program is a script that
// leaves a marker when it runs.
class SelfUpdateTest : public ::testing::Test {
protected:
    // The key pairs are made once and shared by the suite's tests, which only read them. The pair
    // called "release" is the one the settings point to; "other" provides signatures that must be
    // refused. The static pointer owns the folder until TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        s_pKeys = new testsupport::CTempFolder("keys");
        const fs::path& k = s_pKeys->Path();
        ASSERT_TRUE(testsupport::OpensslMakeKeyPair(k / "release.key", k / "release.pub"));
        ASSERT_TRUE(testsupport::OpensslMakeKeyPair(k / "other.key", k / "other.pub"));
    }
    static void TearDownTestSuite() {
        delete s_pKeys;
        s_pKeys = nullptr;
    }

    void SetUp() override {
        // Each test works on its own copy, so a replaced program never harms the built child that
        // other tests start.
        fs::copy_file(TESS_OVSYS_CHILD, Program());
        m_strOldProgram = ReadFile(Program());
        // The new program is found by name: the program's own name plus "_". The temporary stream
        // closes at the end of the statement, so the script is complete before a test signs it.
        // The marker's path is quoted because the folder's name contains a space.
        std::ofstream(Program().string() + "_")
            << "#!/bin/sh\necho new > '" << Marker().string() << "'\n";
        // The log goes into the program's folder, where Trace reads it.
        RegPutProductString("Directories", "DebugLog", m_app.Path().string());
    }
    void TearDown() override {
        // These settings are stored outside the fixture and would otherwise still name this test's
        // folders when the next test starts.
        RegPutProductString("Directories", "DebugLog", "");
        RegPutString("Settings", "UpdateKeyFile", "");
    }

    fs::path Program() const { return m_app.Path() / "prog"; }
    fs::path NewProgram() const { return m_app.Path() / "prog_"; }
    fs::path Signature() const { return m_app.Path() / "prog_.sig"; }
    fs::path Marker() const { return m_app.Path() / "marker"; }
    fs::path Key(const char* pszName) const { return s_pKeys->Path() / pszName; }
    std::string Trace() const { return ReadFile(m_app.Path() / "Q7Error.Log"); }
    // Without arguments the child runs its start-up checks and then the update on its own file,
    // this copy.
    int RunProgram() { return RunChild(Program(), {}); }

    testsupport::CTempFolder m_app{"app dir"};
    std::string m_strOldProgram;
    static testsupport::CTempFolder* s_pKeys;
};
testsupport::CTempFolder* SelfUpdateTest::s_pKeys = nullptr;

TEST_F(SelfUpdateTest, ASignedNewProgramReplacesTheProgramAndRuns) {
    RegPutString("Settings", "UpdateKeyFile", Key("release.pub").string());
    ASSERT_TRUE(testsupport::OpensslSign(Key("release.key"), NewProgram(), Signature()));
    // Read now, because a successful update removes the file.
    std::string strNew = ReadFile(NewProgram());
    // The new file loses its execute permission, so a runnable program afterwards can only have
    // taken its mode from the old one.
    fs::permissions(NewProgram(), fs::perms::owner_read | fs::perms::owner_write);
    // Another name of the checked file, written to after the update.
    fs::path link = m_app.Path() / "second name";
    // A hard link shares the file's contents and survives the removal of the "prog_" name, so the
    // test can still write to the checked file later.
    fs::create_hard_link(NewProgram(), link);
    ASSERT_EQ(RunProgram(), 0);
    // The new program may still be running when the updating child has exited, so the marker is
    // waited for.
    ASSERT_TRUE(testsupport::WaitForFile(Marker()));
    // Had the update merely renamed the checked file, this line would show up in the program as
    // well.
    std::ofstream(link, std::ios::app) << "echo changed after the check\n";
    // The program is a copy of the bytes checked, not the checked file itself.
    EXPECT_EQ(ReadFile(Program()), strNew);
    EXPECT_FALSE(fs::equivalent(Program(), link));
    EXPECT_FALSE(fs::exists(NewProgram()));
    EXPECT_FALSE(fs::exists(Signature()));
    // No temporary file from the copying may stay behind in the program's folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_app.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos);
    // The program's mode went with it.
    EXPECT_NE(fs::status(Program()).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(Trace().find("Update::1\n"), std::string::npos) << Trace();
}

TEST_F(SelfUpdateTest, AnythingButAValidSignatureLeavesAllUntouched) {
    // Each case breaks one link of the check: a null pszSigner leaves the signature out, bCut
    // shortens the signed file, and a null pszKeyFile clears the key file setting. pszReason is
    // the text the log must contain.
    struct Case { const char* pszWhat; const char* pszSigner; bool bCut; const char* pszKeyFile; const char* pszReason; };
    for (auto [pszWhat, pszSigner, bCut, pszKeyFile, pszReason] : std::initializer_list<Case>{
             {"unsigned", nullptr, false, "release.pub", "no signature"},
             {"signed with another key", "other.key", false, "release.pub", "the signature does not match"},
             {"cut after signing", "release.key", true, "release.pub", "the signature does not match"},
             {"no key file", "release.key", false, "missing.pub", "cannot be read"},
             // Signed by a key other than the built-in release key.
             {"built-in key", "release.key", false, nullptr, "the signature does not match"}}) {
        SCOPED_TRACE(pszWhat);
        RegPutString("Settings", "UpdateKeyFile", pszKeyFile ? Key(pszKeyFile).string() : "");
        // The previous case's signature must go, or a case without a signer could find one.
        fs::remove(Signature());
        if (pszSigner) {
            ASSERT_TRUE(testsupport::OpensslSign(Key(pszSigner), NewProgram(), Signature()));
        }
        // Cut after signing, so the signature covers one byte more than the file holds. The file
        // stays shortened for the following cases, which sign it afresh in that state.
        if (bCut) fs::resize_file(NewProgram(), fs::file_size(NewProgram()) - 1);
        // Read after the cut, so that the later comparison shows only what the update itself did.
        std::string strNew = ReadFile(NewProgram());
        // With the old log gone, a reason or an "Update::0" from the previous case cannot satisfy
        // this one.
        fs::remove(m_app.Path() / "Q7Error.Log");
        ASSERT_EQ(RunProgram(), 0);
        EXPECT_EQ(ReadFile(Program()), m_strOldProgram);
        EXPECT_EQ(ReadFile(NewProgram()), strNew);
        EXPECT_FALSE(fs::exists(Marker()));
        std::string strTrace = Trace();
        EXPECT_NE(strTrace.find(pszReason), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find("Update::0\n"), std::string::npos) << strTrace;
    }
}

// Having nothing to install is not a failed update: the log must contain neither "Update::1" nor
// "Update::0".
TEST_F(SelfUpdateTest, NoNewProgramNoUpdateLine) {
    fs::remove(NewProgram());
    ASSERT_EQ(RunProgram(), 0);
    EXPECT_EQ(ReadFile(Program()), m_strOldProgram);
    EXPECT_EQ(Trace().find("Update"), std::string::npos) << Trace();
}

TEST_F(SelfUpdateTest, AFolderTheUserCannotWriteIsNotTouched) {
    RegPutString("Settings", "UpdateKeyFile", Key("release.pub").string());
    // The signature is valid, so the folder's permissions are the only obstacle left.
    ASSERT_TRUE(testsupport::OpensslSign(Key("release.key"), NewProgram(), Signature()));
    // A read-only folder of a user who cannot write it: root writes anywhere, so it checks as
    // nobody in a folder nobody may read but not write.
    bool bRoot = platformtest::IsSuperUser();
    fs::path program = Program();
    fs::path root = testsupport::TestRoot();
    // Giving up root is for the whole process, so it happens in a child and the tests that follow
    // keep their rights.
    int nResult = testsupport::InChild([&] {
        std::error_code ec;
        if (bRoot) {
            // The test root and the folders below it, nothing above.
            for (fs::path p = program.parent_path(); p != root.parent_path(); p = p.parent_path())
                fs::permissions(p, fs::perms(0755), ec);
            // An early return here reports that the change of user failed, before any update is
            // tried.
            if (!platformtest::BecomeNobody()) return 100;
        } else {
            // For an ordinary user, who owns the folder, the owner's write permission itself has
            // to go.
            fs::permissions(program.parent_path(), fs::perms(0555), ec);
        }
        // The result travels back as an exit status, so the enum's values must fit into 0 to 255.
        return int(UpdateProgramFile(program));
    });
    // The mode is kept on disk and outlives the child; without write permission an ordinary user
    // could not empty the folder at clean-up.
    fs::permissions(m_app.Path(), fs::perms::owner_all);
    EXPECT_EQ(nResult, int(EUpdate::FolderNotWritable));
    EXPECT_EQ(ReadFile(Program()), m_strOldProgram);
    EXPECT_TRUE(fs::exists(NewProgram()));
    EXPECT_TRUE(fs::exists(Signature()));
}

}  // namespace
