// The source store: the file other readers see, retrieving and storing with their limits, the
// compiled forms dropped on change, the rebuild of a store that cannot serve, imports and the
// build of a new store from script files, and closing while others work in it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "platform/files/Path.h"
#include "platform/testing/HostControl.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/RoutineTable.h"
#include "script/compiler/SourceText.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/ScriptClass.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EOlefileForm;
using testsupport::InChild;
using testsupport::OlefileListing;

// Lower case, two digits a byte, as the listing writes them. The loop variable is unsigned because
// a signed char such as 0xff would shift to a negative index.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char ch : bytes) {
        out += kDigits[ch >> 4];
        out += kDigits[ch & 15];
    }
    return out;
}

// Reads in binary so that CR LF arrives as stored. A file that cannot be opened gives an empty
// string too, so a test that expects empty bytes does not prove that the file exists.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The one script file a test starts with. It gives two entries in FUNCTIONS (the ACTION is kept
// there too), one posture, one template and a class with one method, and the tests count on these
// numbers. The lines end with LF here but are stored with CR LF, and the blank line behind Foo
// belongs to Foo's text.
constexpr const char* kSystemUni =
    "----#V2\n"
    "FUNCTION Foo(a)\n"
    "  RETURN a\n"
    "\n"
    "ACTION 'wave hand'\n"
    "  Out(1)\n"
    "POSTURE Sit\n"
    "  knee 90\n"
    "TEMPLATE Human\n"
    "  PART body\n"
    "CLASS Door\n"
    "  open\n"
    "ON Door Open\n"
    "  open := TRUE\n";

// Gives each test a store of its own in a temporary folder. Drops of templates and postures,
// requests to compile and progress texts are caught by fake ports and hooks and land in m_events
// in the order they happen, where TakeEvents reads them.
class AkashaTest : public compilertest::CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        ASSERT_TRUE(ClassTableInit());
        // With "1" a stored class is kept against a new text, and a new store keeps the older
        // script file's version of a name. Tests of overwriting set it to "0" themselves.
        RegPutProductString("Settings", "NoOverwrite", "1");
        RegPutProductString("Settings", "RefreshAkasha", "0");
        PutOldSizes({256, 256, 64, 64});
        // The real routine table, whose compilation on demand only records the names asked for.
        ASSERT_EQ(RoutineTableInit(), 1);
        // The hook notes the name and answers false, so no routine is compiled; the earlier hooks
        // are kept for TearDown.
        m_prevCompile = SetRoutineCompileHooks(
            {[this](const char* pszName, std::string&) {
                 m_events.push_back(std::string("provide ") + pszName);
                 return false;
             },
             nullptr});
        auto pActors = std::make_shared<basetest::CActorsPortFake>();
        pActors->m_fnDropTemplate = [this](uint32_t nAtom) {
            m_events.push_back("drop template " + Name(nAtom));
        };
        pActors->m_fnDropAllTemplates = [this] { m_events.push_back("drop templates"); };
        pActors->m_fnDropAllPostures = [this] { m_events.push_back("drop postures"); };
        m_actors.emplace(&InstallActorsPort, std::move(pActors));
        // The shell's progress dialog, which the store's imports show.
        auto pShell = std::make_shared<basetest::CShellPortFake>();
        pShell->m_fnOpenProgressDlg = [this](const std::string& strText) {
            m_events.push_back("progress " + strText);
            return true;
        };
        pShell->m_fnSetProgressDlgPos = [this](int32_t nPos) {
            m_progress.push_back(nPos);
            return true;
        };
        m_shell.emplace(&InstallShellPort, std::move(pShell));
        WriteScript("system.uni", kSystemUni);
    }
    void TearDown() override {
        // The store closes first, while the tables and ports it works with still stand. The class
        // table, set up before them, goes last.
        AkashaExit();
        SetRoutineCompileHooks(std::move(m_prevCompile));
        RoutineTableExit();
        m_shell.reset();
        m_actors.reset();
        ClassTableExit();
        CCompilerTest::TearDown();
    }

    static std::string Name(uint32_t nAtom) { return GetAtomText(nAtom); }
    static uint32_t Atom(const char* pszName) { return Symbols.Add(pszName); }
    // Writes four 32-bit counts as 16 bytes, lowest byte first: byte i is byte i % 4 of count i /
    // 4, so 300 becomes 2C 01 00 00.
    static void PutOldSizes(std::array<uint32_t, 4> sizes) {
        std::array<uint8_t, 16> raw{};
        for (size_t i = 0; i < 16; ++i) raw[i] = uint8_t(sizes[i / 4] >> (8 * (i % 4)));
        RegPutBinary("Akasha", "OldSizes", raw);
    }

    fs::path WriteScript(const std::string& strName, const std::string& strText) {
        return m_tmp.Write("trolm/" + strName, strText);
    }
    // Joined with a backslash, the form of pattern the store is given. Matching ignores case and
    // skips folders: B.UNI is found, sub.uni as a folder is not.
    std::string Pattern() const { return (m_tmp.Path() / "trolm").string() + "\\*.uni"; }
    fs::path StorePath() const { return m_tmp.Path() / "TARN2.AKA"; }
    // Throws after the failed check, because callers use the reference at once. Boxes shown while
    // opening are counted in m_nOpenBoxes and then cleared, so a test sees only those of its own
    // steps.
    CAkasha& Open() {
        m_pAkasha = AkashaInit(StorePath().c_str(), Pattern().c_str());
        EXPECT_TRUE(m_pAkasha);
        if (!m_pAkasha) throw std::runtime_error("no store");
        // A new store misses the shipped files other than the first.
        m_nOpenBoxes = m_boxes.size();
        m_boxes.clear();
        return *m_pAkasha;
    }
    std::string Text(uint32_t nKind, const char* pszName, const char* pszClass = nullptr) {
        COwnerMutexGuard lock(SourceLock());
        const char* pszText = m_pAkasha->RetrieveSource(nKind, pszName, pszClass);
        return pszText ? pszText : "<none>";
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const reporttest::CBox& box : m_boxes) texts.push_back(box.strText);
        m_boxes.clear();
        return texts;
    }
    std::vector<std::string> TakeEvents() { return std::exchange(m_events, {}); }
    // FUNCTIONs compiled as far as the routine table knows: stand-in routines under the names.
    void Hold(std::initializer_list<const char*> names) {
        for (const char* pszName : names) {
            uint32_t nAtom = Atom(pszName);
            auto pRoutine = std::make_shared<Routine>();
            pRoutine->m_nName = nAtom;
            RoutineTable()->Replace(nAtom, std::move(pRoutine));
        }
    }
    static bool Held(const char* pszName) { return RoutineTable()->Find(Atom(pszName)) != nullptr; }

    testsupport::CTempFolder m_tmp{"akasha"};
    std::shared_ptr<CAkasha> m_pAkasha;
    std::vector<std::string> m_events;
    std::vector<int> m_progress;
    std::optional<CScopedPort<IActorsPort>> m_actors;
    std::optional<CScopedPort<IShellPort>> m_shell;
    CRoutineCompileHooks m_prevCompile;
    size_t m_nOpenBoxes = 0;
};

TEST_F(AkashaTest, OtherReadersSeeTheFourStoragesAndTheExactTexts) {
    CAkasha& akasha = Open();
    COwnerMutexGuard lock(SourceLock());
    // The length is given for the raw bytes: 14 for the header line, 3 odd ones and 2 for the line
    // end make 19. Values below 32 and above 127 must come back unchanged.
    akasha.StoreSource(kSourceFunction, "Bin", nullptr, "FUNCTION Bin\r\n\x01\xff\x80\r\n", 19);
    // 5000 bytes lie above the 4096 at which a compound file moves a stream out of its mini
    // stream, so the other program reads both ways of storage.
    akasha.StoreSource(kSourceTemplate, "Big", nullptr, std::string(5000, 't').c_str());
    AkashaExit();
    auto dump = OlefileListing(StorePath().string(), EOlefileForm::Bytes);
    if (!dump) GTEST_SKIP() << "python3-olefile is not installed";
    // D lines are storages and F lines streams with their bytes in hex. A class is a storage whose
    // own text lies in the stream __CLASS next to its methods.
    EXPECT_EQ(*dump,
              "D CLASSES\n"
              "D CLASSES/Door\n"
              "D FUNCTIONS\n"
              "D POSTURES\n"
              "D TEMPLATES\n"
              "F CLASSES/Door/Open " +
                  Hex("ON Door Open\r\n  open := TRUE\r\n") +
                  "\n"
                  "F CLASSES/Door/__CLASS " +
                  Hex("CLASS Door\r\n  open\r\n") +
                  "\n"
                  "F FUNCTIONS/Bin " +
                  Hex("FUNCTION Bin\r\n\x01\xff\x80\r\n") +
                  "\n"
                  "F FUNCTIONS/Foo " +
                  Hex("FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n") +
                  "\n"
                  "F FUNCTIONS/wave hand " +
                  Hex("ACTION 'wave hand'\r\n  Out(1)\r\n") +
                  "\n"
                  "F POSTURES/Sit " +
                  Hex("POSTURE Sit\r\n  knee 90\r\n") +
                  "\n"
                  "F TEMPLATES/Big " +
                  Hex(std::string(5000, 't')) +
                  "\n"
                  "F TEMPLATES/Human " +
                  Hex("TEMPLATE Human\r\n  PART body\r\n") + "\n");
}

// Two sides of one rule: a change to a stored FUNCTION throws its compiled routine out of the
// table, while storing a new name leaves the table alone. A lookup in another case must find the
// same entry.
TEST_F(AkashaTest, NamesIgnoreCaseAndAReplacedFunctionIsDropped) {
    CAkasha& akasha = Open();
    TakeEvents();
    Hold({"Foo", "Other"});
    COwnerMutexGuard lock(SourceLock());
    akasha.StoreSource(kSourceFunction, "foo", nullptr, "FUNCTION foo\r\n  RETURN 2\r\n");
    EXPECT_EQ(Text(kSourceFunction, "FOO"), "FUNCTION foo\r\n  RETURN 2\r\n");
    EXPECT_EQ(akasha.ListCount(kSourceFunction), 2u);  // Foo and 'wave hand'
    akasha.StoreSource(kSourceFunction, "Brand", nullptr, "FUNCTION Brand\r\n");
    EXPECT_FALSE(Held("Foo"));
    EXPECT_TRUE(Held("Other"));  // a new one drops nothing
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("BRAND"), nullptr), 1);
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("nope"), nullptr), 0);

    Hold({"Brand"});
    akasha.DeleteSource(kSourceFunction, "brand", nullptr);
    EXPECT_FALSE(Held("Brand"));
    EXPECT_TRUE(Held("Other"));
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("Brand"), nullptr), 0);
    EXPECT_EQ(Text(kSourceFunction, "Brand"), "<none>");
    // Deleting what is not stored is silent while every change commits.
    akasha.DeleteSource(kSourceFunction, "Brand", nullptr);
    EXPECT_TRUE(BoxTexts().empty());
}

// The rule is to add CR LF unless the text already ends with exactly that. A lone LF does not
// count, so it ends up as LF CR LF, and an empty text becomes a bare line end.
TEST_F(AkashaTest, RetrievedTextsEndWithCrLf) {
    CAkasha& akasha = Open();
    COwnerMutexGuard lock(SourceLock());
    struct Case {
        std::string stored, retrieved;
    };
    for (const auto& [stored, retrieved] :
         std::initializer_list<Case>{{"FUNCTION A", "FUNCTION A\r\n"},
                                     {"FUNCTION A\r\n", "FUNCTION A\r\n"},
                                     {"FUNCTION A\n", "FUNCTION A\n\r\n"},
                                     {"", "\r\n"}}) {
        SCOPED_TRACE(stored);
        akasha.StoreSource(kSourceFunction, "A", nullptr, stored.c_str());
        uint32_t nLength = 0;
        const char* pszText = akasha.RetrieveSource(kSourceFunction, "A", nullptr, &nLength);
        ASSERT_TRUE(pszText);
        EXPECT_EQ(std::string(pszText, nLength), retrieved);
        EXPECT_EQ(pszText[nLength], '\0');
    }
    // Missing entities give none without a word; wrong calls are traced.
    const size_t nTrace = Trace().size();
    EXPECT_EQ(akasha.RetrieveSource(kSourceFunction, "Missing", nullptr), nullptr);
    EXPECT_EQ(akasha.RetrieveSource(kSourceClass, "Missing", nullptr), nullptr);
    EXPECT_EQ(akasha.RetrieveSource(kSourceOn, "Open", "Missing"), nullptr);
    EXPECT_EQ(akasha.RetrieveSource(kSourceOn, "Missing", "Door"), nullptr);
    EXPECT_EQ(akasha.RetrieveSource(0, "Foo", nullptr), nullptr);
    EXPECT_EQ(Trace().size(), nTrace);
    EXPECT_TRUE(BoxTexts().empty());
    // An ACTION is stored as a FUNCTION, so asking with its own kind is a wrong call.
    EXPECT_EQ(akasha.RetrieveSource(kSourceAction, "Foo", nullptr), nullptr);
    EXPECT_EQ(akasha.RetrieveSource(kSourceOn, "Open", nullptr), nullptr);
    EXPECT_EQ(Trace().substr(nTrace),
              "CAkasha::RetrieveSource: Unknown source type 1\n"
              "CAkasha::RetrieveSource for Method called without a class name\n");
    // A buffer of the caller's.
    char buf[8];
    // A buffer too small for the text cuts it: of 8 bytes, 4 take text, 2 the CR LF and 1 the
    // zero.
    EXPECT_STREQ(akasha.RetrieveSource(kSourceClass, "Door", nullptr, nullptr, buf, sizeof buf),
                 "CLAS\r\n");
}

TEST_F(AkashaTest, OverlongTextIsStoredWholeAndRetrievedCut) {
    CAkasha& akasha = Open();
    COwnerMutexGuard lock(SourceLock());
    std::string big(70000, 'x');
    // Puts CR LF at 65528 and 65529, the last two bytes before the limit of 65530. The cut text
    // then ends with a line end of its own and gets none added, so its length is 65530.
    big.replace(65528, 2, "\r\n");  // the cut falls right behind a line end
    akasha.StoreSource(kSourceFunction, "Big", nullptr, big.c_str());
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{
                  "CAkasha::StoreSource FUNCTION: Big  too big: 70000\nMax len is 65530"});
    uint32_t nLength = 0;
    const char* pszText = akasha.RetrieveSource(kSourceFunction, "Big", nullptr, &nLength);
    EXPECT_EQ(std::string(pszText, nLength), big.substr(0, 65530));
    // Now the cut ends with CR and 'y', no longer a line end, so CR LF is added and the text read
    // back has 65532 bytes.
    big[65529] = 'y';
    akasha.StoreSource(kSourceFunction, "Big", nullptr, big.data(), int32_t(big.size()));
    pszText = akasha.RetrieveSource(kSourceFunction, "Big", nullptr, &nLength);
    EXPECT_EQ(std::string(pszText, nLength), big.substr(0, 65530) + "\r\n");
    // The whole text is in the file.
    std::vector<char> whole(80000);
    // The cut depends on the buffer: with 80000 bytes the same call gives 70002.
    pszText = akasha.RetrieveSource(kSourceFunction, "Big", nullptr, &nLength, whole.data(), 80000);
    EXPECT_EQ(std::string(pszText, nLength), big + "\r\n");
}

// The setting is not fixed at opening: it changes between two stores here and takes effect on the
// second. A class that is kept keeps its compiled record too; a class that is replaced loses it.
TEST_F(AkashaTest, StoredClassIsKeptOrReplacedByNoOverwrite) {
    CAkasha& akasha = Open();
    auto record = std::make_unique<CScriptClass>();
    record->m_nAtom = Atom("Door");
    ASSERT_TRUE(ClassTable.Add(std::move(record)));
    COwnerMutexGuard lock(SourceLock());
    akasha.StoreSource(kSourceClass, "door", nullptr, "CLASS Door\r\n  shut\r\n");
    EXPECT_EQ(Text(kSourceClass, "Door"), "CLASS Door\r\n  open\r\n");
    EXPECT_TRUE(ClassTable.FindClass(Atom("Door")));

    RegPutProductString("Settings", "NoOverwrite", "0");
    akasha.StoreSource(kSourceClass, "door", nullptr, "CLASS Door\r\n  shut\r\n");
    EXPECT_EQ(Text(kSourceClass, "Door"), "CLASS Door\r\n  shut\r\n");
    EXPECT_FALSE(ClassTable.FindClass(Atom("Door")));
    // The class's methods stay with it.
    EXPECT_EQ(Text(kSourceOn, "Open", "Door"), "ON Door Open\r\n  open := TRUE\r\n");
}

TEST_F(AkashaTest, MethodsNeedTheirClassAndDropTheirCompiledForm) {
    CAkasha& akasha = Open();
    auto record = std::make_unique<CScriptClass>();
    record->m_nAtom = Atom("Door");
    CScriptClass* pDoor = ClassTable.Add(std::move(record));
    ASSERT_TRUE(pDoor);
    // An empty method stands for a compiled one; the checks watch MethodCount fall when the text
    // changes.
    pDoor->SetMethod(Atom("Open"), {});
    COwnerMutexGuard lock(SourceLock());

    // Storing a method for an unknown class shows a box and stores nothing, while asking for one
    // only leaves a trace.
    akasha.StoreSource(kSourceOn, "Knock", "Hut", "ON Hut Knock\r\n");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "CAkasha::StoreSource(): Unknown class 'Hut' for ON 'Knock'\n"});
    EXPECT_EQ(akasha.IsSource(kSourceOn, Atom("Knock"), "Hut"), 0);
    EXPECT_NE(Trace().find("CAkasha::IsSource: Unknown class 'Hut' for ON 'Knock'\n"),
              std::string::npos);

    // Replacing the text of Open removes its compiled method from the class record but leaves the
    // record itself.
    akasha.StoreSource(kSourceOn, "open", "DOOR", "ON Door Open\r\n  open := 1\r\n");
    EXPECT_EQ(pDoor->MethodCount(), 0u);
    EXPECT_EQ(akasha.IsSource(kSourceOn, Atom("Open"), "Door"), 1);
    AtomList methods;
    akasha.StoreSource(kSourceOn, "Close", "Door", "ON Door Close\r\n");
    akasha.ListClassMethods("Door", methods);
    ASSERT_EQ(methods.Count(), 2u);
    EXPECT_EQ(Name(methods[0]), "Open");
    EXPECT_EQ(Name(methods[1]), "Close");

    pDoor->SetMethod(Atom("Close"), {});
    akasha.DeleteSource(kSourceOn, "Close", "Door");
    EXPECT_EQ(pDoor->MethodCount(), 0u);
    EXPECT_EQ(akasha.IsSource(kSourceOn, Atom("Close"), "Door"), 0);

    // Deleting the class takes its methods and its compiled form.
    akasha.DeleteSource(kSourceClass, "Door", nullptr);
    EXPECT_FALSE(ClassTable.FindClass(Atom("Door")));
    EXPECT_EQ(Text(kSourceOn, "Open", "Door"), "<none>");
    EXPECT_EQ(akasha.IsSource(kSourceClass, Atom("Door"), nullptr), 0);
    EXPECT_TRUE(BoxTexts().empty());
}

// The second argument imports only names already stored, the fourth keeps texts already stored. So
// the first import adds Fresh and leaves Foo, and the second replaces Foo and skips Fresh.
TEST_F(AkashaTest, RefreshOnlyAndPreserveImports) {
    CAkasha& akasha = Open();
    fs::path file = WriteScript("more.uni",
                                "FUNCTION Foo\r\n  RETURN 7\r\n"
                                "FUNCTION Fresh\r\n  RETURN 8\r\n");
    akasha.ImportSourceFile(file, false, false, true);
    EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n");
    EXPECT_EQ(Text(kSourceFunction, "Fresh"), "FUNCTION Fresh\r\n  RETURN 8\r\n");

    // Fresh has to go first, or the refresh would find it stored and replace it.
    akasha.DeleteSource(kSourceFunction, "Fresh", nullptr);
    akasha.ImportSourceFile(file, true, false, false);
    // Foo is replaced although NoOverwrite is "1": the setting does not hold back this FUNCTION.
    EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo\r\n  RETURN 7\r\n");
    EXPECT_EQ(Text(kSourceFunction, "Fresh"), "<none>");
    EXPECT_FALSE(akasha.m_bRefreshOnly);
    EXPECT_TRUE(akasha.m_bAutoCommit);
}

// An entity that reaches the store's limit is kept as far as it fits and ends the import of its
// file, as the store always did; the user is told which entity and line, and the tools count it
// as an error of the import.
TEST_F(AkashaTest, EntityCutAtTheLimitIsReportedWithItsNameAndLine) {
    CAkasha& akasha = Open();
    std::string strLong = "FUNCTION Before\n  RETURN 1\nFUNCTION Long\n";
    // 15 bytes of header, then lines of 4002 with CR LF: 16 fit, the 17th (line 20) does not.
    for (int i = 0; i < 20; ++i) strLong += std::string(4000, 'a') + "\n";
    strLong += "FUNCTION After\n  RETURN 2\n";
    fs::path file = WriteScript("long.uni", strLong);
    std::vector<std::pair<int, std::string>> messages;
    // The hook writes into a local vector, so it is taken out right after the import, before an
    // ASSERT could leave the test.
    CompilerMessageHook prev = SetCompilerMessageHook(
        [&](int nLevel, const std::string& strText) { messages.emplace_back(nLevel, strText); });
    akasha.ImportSourceFile(file, false, false, false);
    SetCompilerMessageHook(std::move(prev));
    const std::string strReport = "FUNCTION Long(3): longer than 65533 characters at line 20: the "
                                  "entity is cut there, and the rest of '" +
                                  file.string() + "' is not imported";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, 0);
    EXPECT_EQ(messages[0].second, strReport);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{strReport});
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("Before"), nullptr), 1);
    // The cut falls between lines: 15 + 16 * 4002 = 64047 bytes are kept, although part of the
    // next line would still fit.
    EXPECT_EQ(Text(kSourceFunction, "Long").size(), 15u + 16u * 4002u);
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("After"), nullptr), 0);
}

// Only a plain file that the store could hold is imported: a FIFO would block the import and a
// file beyond the store's limit could never be stored, so both are refused unread with the
// file error box.
TEST_F(AkashaTest, ImportRefusesSpecialFilesAndFilesBeyondTheLimit) {
    CAkasha& akasha = Open();
    BoxTexts();
    fs::path fifo = m_tmp.Path() / "trolm/fifo.uni";
    ASSERT_TRUE(platformtest::MakeFifo(fifo));
    fs::path huge = WriteScript("huge.uni", "FUNCTION Huge\n");
    fs::resize_file(huge, kMaxSourceFileSize + 1);
    struct Case {
        fs::path file;
        const char* pszError;
    };
    // The device /dev/zero has no end, so an import that read it would not stop. The box gives the
    // error number, a colon and the system's text behind the file's name.
    for (const Case& c : {Case{fifo, "5:\nAccess is denied."},
                          Case{"/dev/zero", "5:\nAccess is denied."},
                          Case{huge, "223:\nThe file is too large."}}) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(akasha.ImportSourceFile(c.file, false, false, false), 0u);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.file.string() + ":\n" + c.pszError});
    }
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("Huge"), nullptr), 0);
}

TEST_F(AkashaTest, ExecCommandsRunOnceAfterTheImport) {
    CAkasha& akasha = Open();
    TakeEvents();
    // Lines that begin with ----# are commands: E carries a line to run, V names a version, and X
    // is unknown. The unknown command and the other version are traced, and Later is stored all
    // the same.
    fs::path file = WriteScript("exec.uni",
                                "----#Eout(1)\r\n"
                                "FUNCTION Later\r\n"
                                "----#X what\r\n"
                                "----#V1.5\r\n");
    // The exec line runs as run-time text once the script system has started (the script tests
    // of ImportSource show it); here it only must not disturb the import.
    akasha.ImportSourceFile(file, false, false, false);
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("Later"), nullptr), 1);
    std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("with unknown command: X what\n"), std::string::npos);
    EXPECT_NE(strTrace.find("with version conflict: V1.5\n"), std::string::npos);

    // A file of commands only is no error; one without either is.
    akasha.ImportSourceFile(WriteScript("cmd.uni", "----#Eout(2)\n"), false, false, false);
    EXPECT_TRUE(BoxTexts().empty());
    akasha.ImportSourceFile(WriteScript("none.uni", "nothing here\n"), false, false, false);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"File '" + (m_tmp.Path() / "trolm/none.uni").string() +
                                       "' does not contain valid source code entities"});
}

// Three rules decide which text a new store keeps. system.uni comes first, so its Foo wins over
// the one in a.uni. Of the others the older file's Bar stays while NoOverwrite is "1". Files that
// do not match the pattern and folders are left out.
TEST_F(AkashaTest, NewStoreImportsShippedFilesFirstThenOldestFirst) {
    WriteScript("system.uni", std::string(kSystemUni) + "----#Eout(3)\n");
    fs::path older = WriteScript("a.uni", "FUNCTION Foo\nFUNCTION Bar\n  RETURN 'a'\n");
    fs::path newer = WriteScript("B.UNI", "FUNCTION Bar\n  RETURN 'b'\nFUNCTION Baz\n");
    WriteScript("ignored.txt", "FUNCTION Nope\n");
    fs::create_directories(m_tmp.Path() / "trolm" / "sub.uni");
    auto now = fs::file_time_type::clock::now();
    // Set by hand, because files written one after the other may get the same time and leave the
    // order open.
    fs::last_write_time(older, now - std::chrono::hours(2));
    fs::last_write_time(newer, now - std::chrono::hours(1));
    Open();
    EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n");
    EXPECT_EQ(Text(kSourceFunction, "Bar"), "FUNCTION Bar\r\n  RETURN 'a'\r\n");
    EXPECT_EQ(Text(kSourceFunction, "Baz"), "FUNCTION Baz\r\n");
    EXPECT_EQ(Text(kSourceFunction, "Nope"), "<none>");
    // The five other shipped files are missing: one file error box each, and the build goes on.
    EXPECT_EQ(m_nOpenBoxes, 5u);
    std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("Couldn't find Akasha file"), std::string::npos);
    EXPECT_NE(strTrace.find("Found 3 files in"), std::string::npos);
    EXPECT_NE(strTrace.find("Ignored exec command Eout(3)\n during AkashaInit("),
              std::string::npos);
    std::vector<std::string> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "progress Creating new Akasha file.\n3 files have to be imported.");
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.front(), 60);  // 3 steps of 80 / 4
    AkashaExit();

    // Newest first when a stored text may be overwritten.
    RegPutProductString("Settings", "NoOverwrite", "0");
    // Asks for a rebuild although the store on disk could be opened. The build sets it back to
    // "0", so it works once, and the old store is kept under the .bad name.
    RegPutProductString("Settings", "RefreshAkasha", "1");
    Open();
    EXPECT_EQ(Text(kSourceFunction, "Bar"), "FUNCTION Bar\r\n  RETURN 'b'\r\n");
    EXPECT_EQ(RegGetProductString("Settings", "RefreshAkasha", ""), "0");
    EXPECT_TRUE(fs::exists(m_tmp.Path() / "TARN2.AKA.1.bad"));
}

TEST_F(AkashaTest, NoScriptFilesGiveNoStore) {
    fs::remove(m_tmp.Path() / "trolm" / "system.uni");
    // Create answers -1 when the pattern finds no script file; AkashaInit gives a null pointer in
    // that case and leaves no store installed.
    EXPECT_EQ(AkashaInit(StorePath().c_str(), Pattern().c_str()), nullptr);
    EXPECT_EQ(TheAkasha(), nullptr);
    CAkasha akasha;
    EXPECT_EQ(akasha.Create(StorePath(), Pattern()), -1);
}

TEST_F(AkashaTest, StoreThatCannotServeIsMovedAsideAndRebuilt) {
    std::string noMiniFat(512, '\0');
    // Bytes 60 to 63 of a compound file's header name the first sector of the mini FAT; FE FF FF
    // FF is the end of chain mark, so there is none.
    noMiniFat.replace(60, 4, "\xFE\xFF\xFF\xFF");
    struct Case {
        const char* what;
        std::string bytes;
        const char* trace;
    };
    // The file shorter than a 512-byte header is traced as Re-Creating; the two that are long
    // enough, 512 and 600 bytes, count as corrupted. In each case the store is rebuilt from
    // system.uni.
    for (const auto& [what, bytes, trace] : std::initializer_list<Case>{
             {"short", "too short", "Re-Creating of Akasha file"},
             {"no mini FAT", noMiniFat, "Corruption of Akasha file"},
             {"not a compound file", std::string(600, 'z'), "Corruption of Akasha file"}}) {
        SCOPED_TRACE(what);
        m_tmp.Write("TARN2.AKA", bytes);
        Open();
        EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n");
        EXPECT_EQ(FileBytes(m_tmp.Path() / "TARN2.AKA.1.bad"), bytes);
        EXPECT_NE(Trace().find(trace), std::string::npos);
        AkashaExit();
        fs::remove(m_tmp.Path() / "TARN2.AKA.1.bad");
    }
    // A store without FUNCTIONs is damaged too: it is rebuilt at the next start.
    CAkasha& akasha = Open();
    // Leaves a readable store with no entries, which the next opening treats as damage; the two
    // FUNCTIONs counted at the end come from system.uni again.
    EXPECT_EQ(akasha.DeleteAllSources(), 1);
    EXPECT_EQ(akasha.ListCount(kSourceClass), 0u);
    AkashaExit();
    Open();
    EXPECT_NE(Trace().find("Fatal failure: Akasha file"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_tmp.Path() / "TARN2.AKA.1.bad"));
    EXPECT_EQ(m_pAkasha->ListCount(kSourceFunction), 2u);
}

TEST_F(AkashaTest, SecondProcessFindsTheStoreInUse) {
    Open();
    const fs::path path = StorePath();
    const std::string strPattern = Pattern();
    // The child answers through its exit code: Create gives 2 when another process holds the
    // store. Path and pattern are worked out before, so the child makes only a CAkasha of its own.
    EXPECT_EQ(InChild([&] {
                  CAkasha other;
                  return other.Create(path, strPattern);
              }),
              2);
    // The store is still whole for its owner.
    EXPECT_EQ(Text(kSourceTemplate, "Human"), "TEMPLATE Human\r\n  PART body\r\n");
}

TEST_F(AkashaTest, CDModeOpensTheStoreForReadingOnly) {
    Open();
    AkashaExit();
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    pShell->m_fnCDMode = [] { return true; };
    CScopedPort<IShellPort> shell(&InstallShellPort, pShell);
    CAkasha& akasha = Open();
    COwnerMutexGuard lock(SourceLock());
    akasha.StoreSource(kSourceFunction, "Foo", nullptr, "FUNCTION Foo\r\n");
    akasha.StoreSource(kSourceFunction, "Fresh", nullptr, "FUNCTION Fresh\r\n");
    EXPECT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n");
    EXPECT_EQ(akasha.IsSource(kSourceFunction, Atom("Fresh"), nullptr), 0);
}

// Every change is committed as it is made: a process that dies without closing loses nothing.
TEST_F(AkashaTest, ChangesOutliveAProcessThatNeverCloses) {
    const fs::path path = StorePath();
    const std::string strPattern = Pattern();
    EXPECT_EQ(InChild([&] {
                  CAkasha akasha;
                  // The child starts without a store, so Create builds one and answers 1. Any
                  // other answer ends the child with 1, which the 0 expected below turns into a
                  // failure.
                  if (akasha.Create(path, strPattern) != 1) return 1;
                  akasha.StoreSource(kSourceFunction, "Kept", nullptr, "FUNCTION Kept\r\n");
                  akasha.DeleteSource(kSourceTemplate, "Human", nullptr);
                  // Leaves at once, without destructors or exit handlers, so the store is not
                  // closed and no late write can help.
                  std::_Exit(0);
              }),
              0);
    CAkasha& akasha = Open();
    EXPECT_EQ(Text(kSourceFunction, "Kept"), "FUNCTION Kept\r\n");
    // Human is in system.uni, so a count of 0 also shows that the store was opened as it was and
    // not rebuilt.
    EXPECT_EQ(akasha.ListCount(kSourceTemplate), 0u);
}

TEST_F(AkashaTest, ListSizesAreKeptForTheNextRun) {
    PutOldSizes({300, 20000, 50, 50});
    CAkasha& akasha = Open();
    EXPECT_NE(Trace().find("CAkasha::Create() found RegData 'OldSizes' 'Akasha' corrupted\n"),
              std::string::npos);
    {
        COwnerMutexGuard lock(SourceLock());
        akasha.StoreSource(kSourceFunction, "One", nullptr, "FUNCTION One\r\n");
    }
    AkashaExit();
    std::array<uint8_t, 16> raw{};
    ASSERT_TRUE(RegGetBinary("Akasha", "OldSizes", raw));
    // At closing the counts in use are written back: three FUNCTIONs (Foo, 'wave hand' and One)
    // and one each of the other kinds, four bytes a count with the lowest first.
    EXPECT_EQ(raw, (std::array<uint8_t, 16>{3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(AkashaTest, SimilarNamesAndTheCompilersNameLists) {
    CAkasha& akasha = Open();
    // Oof and odor are the letters of Foo and Door in another order. A name that is itself stored
    // gives none, in whatever case, as HUMAN shows; so does Bar, which resembles nothing here.
    EXPECT_STREQ(akasha.FindSimilarFunction(Atom("Oof")), "Foo");
    EXPECT_EQ(akasha.FindSimilarFunction(Atom("Foo")), nullptr);
    EXPECT_EQ(akasha.FindSimilarFunction(Atom("Bar")), nullptr);
    EXPECT_STREQ(akasha.FindSimilarClass(Atom("odor")), "Door");
    EXPECT_STREQ(akasha.FindSimilarTemplate(Atom("HUMAN")), nullptr);
    std::vector<std::string> names;
    CompilerForEachName(ENameList::StoredClasses, [&](std::string_view name) {
        names.emplace_back(name);
        return true;
    });
    EXPECT_EQ(names, std::vector<std::string>{"Door"});
}

TEST_F(AkashaTest, CompiledFormsAreProvidedAndFlushed) {
    CAkasha& akasha = Open();
    TakeEvents();
    akasha.ProvideAllFunctions();
    // The hook answers false for Foo, yet the next name is still asked for: a failure does not end
    // the round.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"provide Foo", "provide wave hand"}));
    Hold({"Foo", "Bar"});
    akasha.FlushCompiled();
    EXPECT_FALSE(Held("Foo"));
    // Bar has no text in the store and is dropped all the same, so the flush does not depend on
    // stored names.
    EXPECT_FALSE(Held("Bar"));
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"drop templates", "drop postures"}));
    EXPECT_EQ(akasha.DeleteAllTemplates(), 1);
    // Deleting the templates drops them by name, in contrast to the single call of the flush, and
    // leaves the FUNCTIONs alone.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"drop template Human"});
    EXPECT_EQ(akasha.ListCount(kSourceTemplate), 0u);
    EXPECT_EQ(akasha.ListCount(kSourceFunction), 2u);
}

TEST_F(AkashaTest, CopySourceWritesTheStoredBytes) {
    CAkasha& akasha = Open();
    std::unique_ptr<platform::CStorage> pRoot;
    std::unique_ptr<platform::CStream> pStream;
    ASSERT_EQ(platform::CompoundFile::Create(
                  (m_tmp.Path() / "out.cfb").string(),
                  platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &pRoot),
              platform::S_OK);
    ASSERT_EQ(pRoot->CreateStream("s", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE,
                                  &pStream),
              platform::S_OK);
    COwnerMutexGuard lock(SourceLock());
    // The last argument asks for the class's methods behind its own text. Each text gets a blank
    // line after it, and a name that is not stored answers 0 and writes nothing, so 54 bytes are
    // in the stream.
    EXPECT_EQ(akasha.CopySource(kSourceClass, "Door", nullptr, *pStream, true), 1);
    EXPECT_EQ(akasha.CopySource(kSourceFunction, "Missing", nullptr, *pStream, false), 0);
    ASSERT_EQ(pStream->Seek(0, platform::STREAM_SEEK_SET), platform::S_OK);
    std::string bytes(200, '\0');
    uint32_t nRead = 0;
    ASSERT_EQ(pStream->Read(bytes.data(), 200, &nRead), platform::S_OK);
    EXPECT_EQ(bytes.substr(0, nRead),
              "CLASS Door\r\n  open\r\n\r\nON Door Open\r\n  open := TRUE\r\n\r\n");
}

// Closing waits for the thread inside the store; the text it works on stays valid until it is
// done, and afterwards its handle finds the store closed.
TEST_F(AkashaTest, CloseWaitsForTheThreadInsideTheStore) {
    Open();
    // The stages order the two threads: at 1 the worker holds the lock and a text, at 2 the main
    // thread is about to close, at 3 the closing is done. The worker reads its text only after the
    // sleep, so a close that did not wait would have pulled the text away under it.
    std::atomic<int> nStage{0};
    std::string strSeen;
    std::thread worker([&] {
        // A handle of the worker's own keeps the object alive after the close, so the last call
        // meets a closed store and not a freed one.
        std::shared_ptr<CAkasha> pStore = TheAkasha();
        {
            COwnerMutexGuard lock(SourceLock());
            const char* pszText = pStore->RetrieveSource(kSourceFunction, "Foo", nullptr);
            nStage = 1;
            while (nStage.load() < 2) std::this_thread::yield();
            // Gives the main thread time to reach AkashaExit and wait there for the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            strSeen = pszText;
        }
        while (nStage.load() < 3) std::this_thread::yield();
        COwnerMutexGuard lock(SourceLock());
        if (pStore->RetrieveSource(kSourceFunction, "Foo", nullptr) == nullptr)
            strSeen += "|closed";
    });
    while (nStage.load() < 1) std::this_thread::yield();
    m_pAkasha.reset();
    nStage = 2;
    AkashaExit();
    nStage = 3;
    worker.join();
    EXPECT_EQ(strSeen, "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n|closed");
    EXPECT_EQ(TheAkasha(), nullptr);
}

// Streams for the stream imports: each in a compound file of its own in the test's folder.
class AkashaStreamTest : public AkashaTest {
protected:
    void SetUp() override {
        AkashaTest::SetUp();
        // The stream import puts its file into the base folder, so that is pointed at the test's
        // own folder.
        platform::SetBaseFolder(m_tmp.Path());
    }
    void TearDown() override {
        platform::SetBaseFolder({});
        AkashaTest::TearDown();
    }
    std::shared_ptr<platform::CStream> MakeStream(const std::string& strBytes) {
        const uint32_t nMode = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
        std::unique_ptr<platform::CStorage> pRoot;
        std::unique_ptr<platform::CStream> pStream;
        // Named by the number of roots made so far, s0, s1 and so on, so streams of one test do
        // not collide.
        std::string strFile = (m_tmp.Path() / ("s" + std::to_string(m_roots.size()))).string();
        EXPECT_EQ(platform::CompoundFile::Create(strFile, nMode, &pRoot), platform::S_OK);
        EXPECT_EQ(pRoot->CreateStream("UNI", nMode, &pStream), platform::S_OK);
        EXPECT_EQ(pStream->Write(strBytes.data(), uint32_t(strBytes.size())), platform::S_OK);
        // Without this the import would start at the end of the bytes just written and read
        // nothing.
        EXPECT_EQ(pStream->Seek(0, platform::STREAM_SEEK_SET), platform::S_OK);
        // The storage is kept until the fixture goes, so it is still open while the stream is
        // read.
        m_roots.push_back(std::move(pRoot));
        return std::shared_ptr<platform::CStream>(std::move(pStream));
    }
    std::vector<std::unique_ptr<platform::CStorage>> m_roots;
};

// The exec line runs once the script system has started (the script tests of ImportSource).
TEST_F(AkashaStreamTest, StreamImportPreservesAndKeepsItsCommand) {
    CAkasha& akasha = Open();
    TakeEvents();
    Hold({"Foo"});
    const std::string strUni =
        "----#V2\r\n"
        "FUNCTION Foo\r\n  RETURN 9\r\n"
        "----#Eout(5)\r\n"
        "FUNCTION Fresh\r\n  RETURN 8\r\n";
    EXPECT_EQ(akasha.ImportUNI(*MakeStream(strUni), true), strUni.size());
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_TRUE(Held("Foo")) << "preserved, so not dropped";
    EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n");
    EXPECT_EQ(Text(kSourceFunction, "Fresh"), "FUNCTION Fresh\r\n  RETURN 8\r\n");
    EXPECT_TRUE(akasha.m_bAutoCommit);
    EXPECT_FALSE(akasha.m_bRefreshOnly);
    // The file the stream went through stays where the next import overwrites it.
    EXPECT_EQ(FileBytes(m_tmp.Path() / kImportStreamFile), strUni);

    // Without preserve the stream's text replaces the stored one.
    akasha.ImportUNI(*MakeStream("FUNCTION Foo\r\n  RETURN 9\r\n"), false);
    EXPECT_EQ(Text(kSourceFunction, "Foo"), "FUNCTION Foo\r\n  RETURN 9\r\n");
    EXPECT_FALSE(Held("Foo"));

    // An empty stream imports nothing and reports nothing.
    EXPECT_EQ(akasha.ImportUNI(*MakeStream(""), true), 0u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(AkashaStreamTest, StreamCopyGoesInChunksAndAnswersTheLastOne) {
    CAkasha& akasha = Open();
    std::string strBig(70000, 'b');
    // Every seventh byte varies, so a chunk lost or written in the wrong place changes the text.
    for (size_t i = 0; i < strBig.size(); i += 7) strBig[i] = char('a' + i % 26);
    fs::path target = m_tmp.Path() / "big.uni";
    // A chunk is 65534 bytes, so 70000 go in two, and the answer is the size of the second, 4466.
    // A caller cannot take it for the total.
    EXPECT_EQ(akasha.ImportStream(*MakeStream(strBig), target), 70000u - 65534u);
    EXPECT_EQ(FileBytes(target), strBig);
    // Exactly one full chunk answers its own size, and an empty stream answers 0 and leaves the
    // file empty.
    EXPECT_EQ(akasha.ImportStream(*MakeStream(std::string(65534, 'c')), target), 65534u);
    EXPECT_EQ(akasha.ImportStream(*MakeStream(""), target), 0u);
    EXPECT_EQ(FileBytes(target), "");
    // Nothing was imported.
    EXPECT_EQ(akasha.ListCount(kSourceFunction), 2u);
    EXPECT_TRUE(BoxTexts().empty());

    // A file that cannot be made is the file error box, and 0.
    fs::path nowhere = m_tmp.Path() / "missing" / "x.uni";
    EXPECT_EQ(akasha.ImportStream(*MakeStream("FUNCTION X\r\n"), nowhere), 0u);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(nowhere.string()), std::string::npos) << boxes[0];
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(AkashaTest, ExportWritesKindsInOrderWithEachClassFollowedByItsMethods) {
    CAkasha& akasha = Open();
    {
        COwnerMutexGuard lock(SourceLock());
        akasha.StoreSource(kSourcePosture, "Stand", nullptr, "POSTURE Stand\r\n\r\n");
        akasha.StoreSource(kSourceClass, "Hut", nullptr, "CLASS Hut\r\n");
        akasha.StoreSource(kSourceOn, "Knock", "Hut", "ON Hut Knock\r\n  RETURN 1\r\n");
    }
    fs::path all = m_tmp.Path() / "all.uni";
    // -1 takes in the kinds one after the other: FUNCTIONs with ACTIONs, postures, templates, then
    // each class directly followed by its methods. A blank line follows each text but is not
    // doubled: Foo and Stand already end with one and stay as they are.
    ASSERT_EQ(ExportAllSourcesLocked(akasha, all, -1), 1);
    EXPECT_EQ(FileBytes(all),
              "FUNCTION Foo(a)\r\n  RETURN a\r\n\r\n"
              "ACTION 'wave hand'\r\n  Out(1)\r\n\r\n"
              "POSTURE Sit\r\n  knee 90\r\n\r\n"
              "POSTURE Stand\r\n\r\n"
              "TEMPLATE Human\r\n  PART body\r\n\r\n"
              "CLASS Door\r\n  open\r\n\r\n"
              "ON Door Open\r\n  open := TRUE\r\n\r\n"
              "CLASS Hut\r\n\r\n"
              "ON Hut Knock\r\n  RETURN 1\r\n\r\n");

    fs::path postures = m_tmp.Path() / "postures.uni";
    ASSERT_EQ(ExportAllSourcesLocked(akasha, postures, kSourcePosture), 1);
    EXPECT_EQ(FileBytes(postures), "POSTURE Sit\r\n  knee 90\r\n\r\nPOSTURE Stand\r\n\r\n");
    // A kind without a storage of its own writes an empty file.
    fs::path methods = m_tmp.Path() / "methods.uni";
    ASSERT_EQ(ExportAllSourcesLocked(akasha, methods, kSourceOn), 1);
    EXPECT_EQ(FileBytes(methods), "");

    // Export, a new store from the export, and its export: the same bytes.
    fs::path second = m_tmp.Path() / "second.uni";
    {
        CAkasha copy;
        // Built from the exported file alone. The bytes can match because a text takes its blank
        // line with it into the new store and is not given a second one by the next export.
        ASSERT_GT(copy.CreateNew(m_tmp.Path() / "copy.aka", all), 0u);
        ASSERT_EQ(ExportAllSourcesLocked(copy, second, -1), 1);
        copy.Close();
    }
    EXPECT_EQ(FileBytes(second), FileBytes(all));

    // The debugger hears of an export while "Debugger" is "1" and internal output is on.
    RegPutString("Settings", "Debugger", "1");
    size_t nTrace = Trace().size();
    ASSERT_EQ(ExportAllSourcesLocked(akasha, methods, kSourceOn), 1);
    EXPECT_EQ(Trace().substr(nTrace), methods.string() + " done\n");
    RegPutString("Settings", "Debugger", "0");

    // A file that cannot be made: the file error box, and 0.
    EXPECT_EQ(ExportAllSourcesLocked(akasha, m_tmp.Path() / "missing" / "x.uni", -1), 0);
    EXPECT_EQ(BoxTexts().size(), 1u);

    // Without a FUNCTION nothing is written at all.
    akasha.DeleteAllSources();
    fs::path none = m_tmp.Path() / "none.uni";
    EXPECT_EQ(ExportAllSourcesLocked(akasha, none, -1), 0);
    EXPECT_FALSE(fs::exists(none));
}

// Element names that are storages where the store expects texts cannot be read: the export
// writes their stubs and goes on.
TEST_F(AkashaTest, ExportWritesStubsForTextsThatCannotBeRead) {
    {
        const uint32_t nMode = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
        std::unique_ptr<platform::CStorage> pRoot, pFunctions, pClasses, pDoor, pOther;
        std::unique_ptr<platform::CStream> pStream;
        ASSERT_EQ(platform::CompoundFile::Create(StorePath().string(), nMode, &pRoot),
                  platform::S_OK);
        // The four storages and one readable FUNCTION make this a store that opens without a
        // rebuild; the other entries hold storages in the place of streams.
        ASSERT_EQ(pRoot->CreateStorage("FUNCTIONS", nMode, &pFunctions), platform::S_OK);
        ASSERT_EQ(pRoot->CreateStorage("POSTURES", nMode, &pOther), platform::S_OK);
        ASSERT_EQ(pRoot->CreateStorage("TEMPLATES", nMode, &pOther), platform::S_OK);
        ASSERT_EQ(pRoot->CreateStorage("CLASSES", nMode, &pClasses), platform::S_OK);
        ASSERT_EQ(pFunctions->CreateStream("Foo", nMode, &pStream), platform::S_OK);
        ASSERT_EQ(pStream->Write("FUNCTION Foo\r\n", 14), platform::S_OK);
        // A storage where a text is expected; Open below is another. Door gets no __CLASS stream,
        // so its own text cannot be read either.
        ASSERT_EQ(pFunctions->CreateStorage("Ghost", nMode, &pOther), platform::S_OK);
        ASSERT_EQ(pClasses->CreateStorage("Door", nMode, &pDoor), platform::S_OK);
        ASSERT_EQ(pDoor->CreateStorage("Open", nMode, &pOther), platform::S_OK);
        pOther.reset();
        pStream.reset();
        pDoor.reset();
        pClasses.reset();
        pFunctions.reset();
        ASSERT_EQ(pRoot->Commit(platform::STGC_DEFAULT), platform::S_OK);
    }
    CAkasha& akasha = Open();
    fs::path out = m_tmp.Path() / "stubs.uni";
    ASSERT_EQ(ExportAllSourcesLocked(akasha, out, -1), 1);
    EXPECT_EQ(FileBytes(out),
              "FUNCTION Foo\r\n\r\n"
              "\r\nFUNCTION Ghost()\r\n//source code not accessible\r\n\r\n"
              "\r\nCLASS Door\r\n//source code not accessible\r\n\r\n"
              "\r\nON Open FOR Door\r\n//source code not accessible\r\n\r\n");
    // The method's stub is no ON header of it: read back, it is a method FOR of a class Open.
    CEntityHeader header;
    EXPECT_EQ(ScanSourceHeaderLine("ON Open FOR Door\r\n", header), kSourceOn);
    EXPECT_EQ(header.m_strName, "FOR");
    EXPECT_EQ(header.m_strClass, "Open");
}

// The new name takes the place of the old one after the keyword CLASS, in any case. A shorter one
// is padded with blanks to the old length, as in "Hut ", and a longer one moves the rest back.
// Where the old name does not stand there, or the result is too long, the text is copied unchanged
// and a trace says why.
TEST_F(AkashaTest, CopyClassAsRenamesTheHeaderWhereItCan) {
    // The 14 are the header line with its line end (12) and the last CR LF (2), so the whole text
    // has 65524 bytes. Door123456 adds 6 and reaches 65530, which fits; Door1234567890 adds 10 and
    // reaches 65534, which does not.
    const std::string strFill(65524 - 14, 'x');
    struct Case {
        const char* pszWhat;
        std::string strText, strNew, strExpect, strTrace;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"shorter", "CLASS Door\r\n  open\r\n", "Hut", "CLASS Hut \r\n  open\r\n", ""},
             {"longer", "CLASS Door\r\n  open\r\n", "Doorway", "CLASS Doorway\r\n  open\r\n", ""},
             {"any case", "class  door\tFROM Thing\r\n", "Hut", "class  Hut \tFROM Thing\r\n", ""},
             {"by name", "CLASS BYNAME Door\r\n", "Hut", "CLASS BYNAME Door\r\n",
              "CAkasha::CopySource couldn't find 'Door' in Source\n"},
             {"no keyword first", "// door\r\nCLASS Door\r\n", "Hut", "// door\r\nCLASS Door\r\n",
              "CAkasha::CopySource couldn't find identifier in Source\n"},
             {"fits", "CLASS Door\r\n" + strFill + "\r\n", "Door123456",
              "CLASS Door123456\r\n" + strFill + "\r\n", ""},
             {"overflow", "CLASS Door\r\n" + strFill + "\r\n", "Door1234567890",
              "CLASS Door\r\n" + strFill + "\r\n", "CAkasha::CopySource: buffer overflow\n"},
         }) {
        SCOPED_TRACE(c.pszWhat);
        CAkasha& akasha = m_pAkasha ? *m_pAkasha : Open();
        COwnerMutexGuard lock(SourceLock());
        // Both names are cleared first, because NoOverwrite is "1" and a class left from the round
        // before would be kept.
        akasha.DeleteSource(kSourceClass, "Door", nullptr);
        akasha.DeleteSource(kSourceClass, c.strNew.c_str(), nullptr);
        akasha.StoreSource(kSourceClass, "Door", nullptr, c.strText.c_str());
        akasha.StoreSource(kSourceOn, "Open", "Door", "ON Door Open\r\n");
        const size_t nTrace = Trace().size();
        akasha.CopyClassAs("Door", c.strNew.c_str());
        const std::string strCopy = Text(kSourceClass, c.strNew.c_str());
        // Compared with EXPECT_TRUE, so a failure prints the first 40 characters and the length
        // and not texts of 65 KB.
        EXPECT_TRUE(strCopy == c.strExpect) << strCopy.substr(0, 40) << " ... " << strCopy.size();
        EXPECT_EQ(Trace().substr(nTrace), c.strTrace);
        // Only the class's own text goes.
        EXPECT_EQ(akasha.IsSource(kSourceOn, Atom("Open"), c.strNew.c_str()), 0);
        EXPECT_TRUE(Text(kSourceClass, "Door") == c.strText);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
