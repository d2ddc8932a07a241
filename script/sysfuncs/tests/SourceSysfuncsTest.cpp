// The source store as compiled scripts use it: texts read, tested, deleted and copied to streams,
// exports behind the write guard, bulk deletes by kind, compiling on demand, the editor's open
// request; and a soul class's export for actor packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/storage/CompoundFile.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SoulExport.h"
#include "script/compiler/SrcEdit.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace fs = std::filesystem;

namespace {

using reporttest::ReadFile;

// Drives the source store from compiled scripts: a test loads a text whose small FUNCTIONs pass
// their arguments on to the native functions, calls them by name, and checks the result together
// with what the store, the files or the trace log hold afterwards. Failures show up in different
// places, as run-time reports that end the script call, as recorded boxes after which the script
// goes on, or as plain trace lines. Reports and boxes pile up within a test, so they are cleared
// before a new count. The soul tests go the other way: C++ code calls CreateSoulInstance, which
// runs the Export method of a script class.
class SourceScripts : public sysfunctest::CBaseFolderScriptTest {
protected:
    // Reads the store directly, without a script in between, so that a test can check what a
    // script call left there. The text is copied into the returned string before the guard
    // releases the source lock; the pointer from RetrieveSource does not leave this method.
    std::string Stored(uint32_t nKind, const char* pszName, const char* pszClass = nullptr) {
        sysfunctest::CSourceLockGuard lock(SourceLock());
        const char* pText = TheAkasha()->RetrieveSource(nKind, pszName, pszClass);
        return pText ? pText : "<none>";
    }
    // Keeps the characters allocated until the process ends, so a CPoly may refer to them for as
    // long as a test likes. Each string has its own heap object because a growing vector would
    // move the strings, and with them the characters that short strings hold inside themselves.
    static CPoly Str(const std::string& str) {
        static std::vector<std::unique_ptr<std::string>> kept;
        kept.push_back(std::make_unique<std::string>(str));
        return CPoly::String(kept.back()->c_str(), uint32_t(kept.back()->size()));
    }
    static CPoly Sym(const char* pszName) { return CPoly::Symbol(Symbols.Add(pszName)); }
};

// Get, Has and Del only hand their arguments on, so a NIL class name reaches the native function
// as NIL. Tests rely on the numbers in here: four FUNCTIONs, one POSTURE, one TEMPLATE and two
// CLASSes with one method each. The second class is really named NIL, to be found when no class
// name is given.
constexpr const char* kStore =
    "FUNCTION Get(k, n, c)\nRETURN RetrieveSource(k, n, c)\n"
    "FUNCTION Has(k, n, c)\nRETURN IsSource(k, n, c)\n"
    "FUNCTION Del(k, n, c)\nDeleteSource(k, n, c)\nRETURN 1\n"
    "FUNCTION Answer()\nRETURN 42\n"
    "POSTURE Sit\n  knee 90\n"
    "TEMPLATE Human\n  PART body\n"
    "CLASS Door\nopen\n"
    "ON Door Open\nopen := TRUE\n"
    "CLASS NIL\nn\n"
    "ON NIL Knock\nRETURN 1\n";

// The loaded text ends its lines with \n, but the store gives them back with \r\n, hence the
// expected texts.
TEST_F(SourceScripts, RetrieveSourceCopiesTheTextOrReportsWhatIsMissing) {
    Load(kStore);
    CPoly nil;
    EXPECT_EQ(Call("Get", {Sym("FUNCTION"), Sym("Answer"), nil}), "FUNCTION Answer()\r\nRETURN 42\r\n");
    // A name may come as a STRING as well as a symbol, and its case does not matter; the text
    // comes back in its stored spelling.
    EXPECT_EQ(Call("Get", {Sym("FUNCTION"), Str("answer"), nil}), "FUNCTION Answer()\r\nRETURN 42\r\n");
    EXPECT_EQ(Call("Get", {Sym("METHOD"), Sym("Open"), Str("Door")}),
              "ON Door Open\r\nopen := TRUE\r\n");
    // Without a class name the class looked up is one named NIL.
    EXPECT_EQ(Call("Get", {Sym("METHOD"), Sym("Knock"), nil}), "ON NIL Knock\r\nRETURN 1\r\n");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    struct Case {
        const char* pszKind;
        const char* pszName;
        const char* pszReport;
    };
    // The METHOD row fails although Door has an Open: without a class name the lookup goes to the
    // class NIL, which has only Knock. The report names the kind as the script gave it, so ACTION
    // stays ACTION.
    for (auto [pszKind, pszName, pszReport] : std::initializer_list<Case>{
             {"FUNCTION", "Missing", "RetrieveSource(): Invalid FUNCTION 'Missing'"},
             // Actions are stored among the FUNCTIONs.
             {"ACTION", "Answer", "RetrieveSource(): Invalid ACTION 'Answer'"},
             {"METHOD", "Open", "RetrieveSource(): Invalid METHOD 'Open'"},
         }) {
        SCOPED_TRACE(pszKind);
        // Each row expects exactly one report, so those of the row before must go.
        m_reports.clear();
        // The error ends the script call; the native result is the empty string.
        EXPECT_EQ(Call("Get", {Sym(pszKind), Sym(pszName), nil}), "<none>");
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_NE(m_reports[0].find(pszReport), std::string::npos) << m_reports[0];
    }
}

TEST_F(SourceScripts, IsSourceAndDeleteSourceNameEntitiesAsRetrieveSourceDoes) {
    Load(kStore);
    CPoly nil;
    EXPECT_EQ(Call("Has", {Sym("CLASS"), Str("door"), nil}), "TRUE");
    EXPECT_EQ(Call("Has", {Sym("METHOD"), Sym("Open"), Sym("Door")}), "TRUE");
    EXPECT_EQ(Call("Has", {Sym("POSTURE"), Sym("Stand"), nil}), "FALSE");
    // An unknown kind is no run-time error: the answer is FALSE, the script goes on, and only the
    // trace log tells of it.
    EXPECT_EQ(Call("Has", {Sym("CHAIR"), Sym("Answer"), nil}), "FALSE");
    EXPECT_NE(Trace().find("Unknown for Atom2SourceType(): 'CHAIR'\n"), std::string::npos);

    EXPECT_EQ(Call("Del", {Sym("METHOD"), Sym("Open"), Str("Door")}), "1");
    // Deleting a method takes out that one entity and leaves the text of its class in place.
    EXPECT_EQ(Stored(kSourceOn, "Open", "Door"), "<none>");
    EXPECT_EQ(Stored(kSourceClass, "Door"), "CLASS Door\r\nopen\r\n");
    EXPECT_EQ(Call("Del", {Sym("POSTURE"), Sym("Sit"), nil}), "1");
    EXPECT_EQ(Call("Has", {Sym("POSTURE"), Sym("Sit"), nil}), "FALSE");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(SourceScripts, CopySourceWritesToStreamsOnly) {
    // Copy creates a compound file with one stream, lets CopySource write into it, and moves back
    // to the start, since the position is behind the written text by then. It returns the BOOL
    // result as a prefix of what it reads, so one comparison covers both. CopyRoot passes the
    // storage itself where a stream is expected.
    Load(std::string(kStore) +
         "FUNCTION Copy(path, k, n, c, m)\n"
         "LOCAL root := StgCreateDocfile(path, ##STGM_CREATE + ##STGM_READWRITE + "
         "##STGM_SHARE_EXCLUSIVE)\n"
         "LOCAL s := StorageCreateStream(root, \"s\", ##STGM_CREATE + ##STGM_READWRITE + "
         "##STGM_SHARE_EXCLUSIVE)\n"
         "LOCAL r := CopySource(s, k, n, c, m)\n"
         "StreamSeek(s, 0, ##STREAM_SEEK_SET)\n"
         "LOCAL t := \"FALSE:\"\nIF r\nt := \"TRUE:\"\nENDIF\n"
         "t := t + StreamRead(s, 200)\n"
         "StreamRelease(s)\nStorageRelease(root)\nRETURN t\n"
         "FUNCTION CopyTo(root)\nRETURN CopySource(root, #CLASS, \"Door\")\n"
         "FUNCTION CopyRoot(path)\n"
         "LOCAL root := StgCreateDocfile(path, ##STGM_CREATE + ##STGM_READWRITE + "
         "##STGM_SHARE_EXCLUSIVE)\n"
         "LOCAL r := CopySource(root, #CLASS, \"Door\")\nStorageRelease(root)\nRETURN r\n");
    // The same path serves each call of Copy: STGM_CREATE replaces the file of the call before, so
    // no older text can be read back.
    CPoly path = Str(ProgramFolder() + "copy.cfb");
    CPoly nil;
    // With bMethods TRUE the methods follow their class, each entity closed by an empty line; with
    // NIL, as in the next call, the class stands alone.
    EXPECT_EQ(Call("Copy", {path, Sym("CLASS"), Str("Door"), nil, CPoly::Bool(1)}),
              "TRUE:CLASS Door\r\nopen\r\n\r\nON Door Open\r\nopen := TRUE\r\n\r\n");
    EXPECT_EQ(Call("Copy", {path, Str("CLASS"), Sym("Door"), nil, nil}),
              "TRUE:CLASS Door\r\nopen\r\n\r\n");
    // A missing entity gives FALSE and an empty stream without a report, unlike RetrieveSource,
    // which ends the script.
    EXPECT_EQ(Call("Copy", {path, Sym("FUNCTION"), Str("Missing"), nil, nil}), "FALSE:");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // A storage is no stream: the class error, nothing copied, FALSE.
    sysfunctest::CRecordedBoxes boxes;
    // The wrong class is reported in a box, not as a run-time error, so the script runs on,
    // releases its storage and returns the FALSE.
    EXPECT_EQ(Call("CopyRoot", {path}), "FALSE");
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].find("instead of 'STREAM'"), std::string::npos)
        << boxes.m_texts[0];
    // So is a value of another type, and a bMethods that is no BOOL counts as FALSE.
    boxes.m_texts.clear();
    EXPECT_EQ(Call("CopyTo", {CPoly::Int(3)}), "FALSE");
    EXPECT_EQ(boxes.m_texts.size(), 1u);
    boxes.m_texts.clear();
    EXPECT_EQ(Call("Copy", {path, Sym("CLASS"), Str("Door"), nil, CPoly::Int(1)}),
              "TRUE:CLASS Door\r\nopen\r\n\r\n");
    EXPECT_EQ(boxes.m_texts.size(), 1u);
}

TEST_F(SourceScripts, SaveAllSourcesExportsBehindTheWriteGuard) {
    Load(std::string(kStore) +
         "FUNCTION Save(f, k)\nRETURN SaveAllSources(f, k)\n"
         "FUNCTION SaveAll(f)\nRETURN SaveAllSources(f)\n"
         "FUNCTION SaveNil()\nRETURN SaveAllSources()\n");
    const std::string strPostures = "POSTURE Sit\r\n  knee 90\r\n\r\n";
    EXPECT_EQ(Call("Save", {Str(ProgramFolder() + "p.uni"), Sym("POSTURE")}), "TRUE");
    EXPECT_EQ(ReadFile(m_folder.Path() / "p.uni"), strPostures);
    // An unknown kind selects nothing, yet the export counts as done: TRUE, with no text in the
    // file.
    EXPECT_EQ(Call("Save", {Str(ProgramFolder() + "none.uni"), Sym("CHAIR")}), "TRUE");
    EXPECT_EQ(ReadFile(m_folder.Path() / "none.uni"), "");
    EXPECT_EQ(Call("SaveAll", {Str(ProgramFolder() + "all.uni")}), "TRUE");
    // Kind by kind, each class followed by its method.
    std::string strAll = ReadFile(m_folder.Path() / "all.uni");
    size_t nFunction = strAll.find("FUNCTION Answer()\r\nRETURN 42\r\n\r\n");
    size_t nPosture = strAll.find(strPostures);
    size_t nTemplate = strAll.find("TEMPLATE Human\r\n  PART body\r\n\r\n");
    size_t nDoor = strAll.find("CLASS Door\r\nopen\r\n\r\nON Door Open\r\nopen := TRUE\r\n\r\n");
    size_t nNil = strAll.find("CLASS NIL\r\nn\r\n\r\nON NIL Knock\r\nRETURN 1\r\n\r\n");
    EXPECT_TRUE(strAll.starts_with("FUNCTION "));
    // find returns npos, the largest size_t, for a text that is absent, so the chain of
    // comparisons also proves that the FUNCTION, the POSTURE and the TEMPLATE are there. The order
    // of the two classes is left open: the smaller position must follow the template, and the
    // larger one must not be npos.
    EXPECT_LT(nFunction, nPosture);
    EXPECT_LT(nPosture, nTemplate);
    EXPECT_LT(nTemplate, std::min(nDoor, nNil));
    EXPECT_NE(std::max(nDoor, nNil), std::string::npos);
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // Without arguments the file is named NIL, in the working folder: outside the program
    // folder the guard stops the call before anything is written.
    EXPECT_EQ(Call("SaveNil"), "<none>");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Attempt to write file 'NIL'"), std::string::npos) << m_reports[0];
    m_reports.clear();
    // Three ways to be refused: a path outside the program folder, an .exe inside it, and a step
    // up out of it written with a backslash.
    for (const std::string& strRefused : {std::string("/tmp/x.uni"), ProgramFolder() + "x.exe",
                                          ProgramFolder() + "..\\x.uni"}) {
        SCOPED_TRACE(strRefused);
        EXPECT_EQ(Call("SaveAll", {Str(strRefused)}), "<none>");
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_NE(m_reports[0].find("Attempt to write file"), std::string::npos) << m_reports[0];
        m_reports.clear();
    }
    // The guard acts before the file is opened, so a refused call leaves not even an empty file
    // behind.
    EXPECT_FALSE(fs::exists(m_folder.Path() / "x.exe"));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "NIL"));
}

TEST_F(SourceScripts, DeleteAllSourcesByKind) {
    Load(std::string(kStore) + "FUNCTION DelAll(k)\nRETURN DeleteAllSources(k)\n"
                               "FUNCTION DelEvery()\nRETURN DeleteAllSources()\n");
    // Holding the store by shared_ptr lets the test count entities directly between the script
    // calls.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // FUNCTIONs cannot be deleted as a single kind, and the kind must be a symbol, as the STRING
    // "POSTURE" is turned down too. Both calls leave the store as it was: the 6 FUNCTIONs are the
    // four of kStore and the two added here.
    EXPECT_EQ(Call("DelAll", {Sym("FUNCTION")}), "FALSE");
    EXPECT_EQ(Call("DelAll", {Str("POSTURE")}), "FALSE");
    EXPECT_EQ(pStore->ListCount(kSourceFunction), 6u);
    EXPECT_EQ(pStore->ListCount(kSourcePosture), 1u);

    EXPECT_EQ(Call("DelAll", {Sym("POSTURE")}), "TRUE");
    EXPECT_EQ(pStore->ListCount(kSourcePosture), 0u);
    EXPECT_EQ(pStore->ListCount(kSourceTemplate), 1u);
    EXPECT_EQ(Call("DelAll", {Sym("TEMPLATE")}), "TRUE");
    EXPECT_EQ(pStore->ListCount(kSourceTemplate), 0u);
    EXPECT_EQ(pStore->ListCount(kSourceClass), 2u);

    // The running FUNCTION is compiled already: it empties the store under its own feet.
    EXPECT_EQ(Call("DelEvery"), "TRUE");
    // Without a kind the call clears FUNCTIONs as well, which it refuses when they are asked for
    // by name.
    for (uint32_t nKind : {kSourceFunction, kSourcePosture, kSourceTemplate, kSourceClass})
        EXPECT_EQ(pStore->ListCount(nKind), 0u) << nKind;
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(SourceScripts, ProvideAndRefreshCompileOnDemand) {
    // CLASS Broken has the number 5 in its list of fields. It is there to show that such an entity
    // does not keep ProvideAll from compiling the others.
    Load(std::string(kStore) +
         "CLASS Broken\nn, 5\n"
         "FUNCTION Provide(c)\nRETURN ProvideClass(c)\n"
         "FUNCTION Refresh()\nRefreshAll()\nRETURN 1\n"
         "FUNCTION Everything()\nProvideAll()\nProvideAllFunctions()\nProvideAllClasses()\n"
         "RETURN 1\n");
    const uint32_t nDoor = Symbols.Add("Door");
    // Loading a store compiles nothing; a class enters the table when something asks for it.
    EXPECT_EQ(ClassTable.FindClass(nDoor), nullptr);
    EXPECT_EQ(Call("Provide", {Sym("Door")}), "TRUE");
    ASSERT_NE(ClassTable.FindClass(nDoor), nullptr);
    // Providing a class brings its methods along, so Open can be looked up without having been
    // called.
    EXPECT_NE(ClassTable.FindClass(nDoor)->LookupMethod(Symbols.Add("Open")), nullptr);
    EXPECT_EQ(Call("Provide", {Sym("Nowhere")}), "FALSE");
    // Symbol 0 is answered with FALSE like an unknown name, and no class is made for it.
    EXPECT_EQ(Call("Provide", {CPoly::Symbol(0)}), "FALSE");

    // RefreshAll drops what was compiled while the calling FUNCTION is still running; that call
    // nevertheless reaches its RETURN.
    EXPECT_EQ(Call("Refresh"), "1");
    EXPECT_EQ(ClassTable.FindClass(nDoor), nullptr);
    EXPECT_EQ(RoutineTable()->Find(Symbols.Add("Answer")), nullptr);

    sysfunctest::CRecordedBoxes boxes;
    EXPECT_EQ(Call("Everything"), "1");
    EXPECT_NE(ClassTable.FindClass(nDoor), nullptr);
    EXPECT_NE(RoutineTable()->Find(Symbols.Add("Answer")), nullptr);
}

TEST_F(SourceScripts, RaiseEditorHandsItsRequestToTheEditor) {
    Load(std::string(kStore) +
         "FUNCTION Raise(i, k, n, l, c)\nRaiseEditor(i, k, n, l, c)\nRETURN 1\n"
         "FUNCTION RaiseNew()\nRaiseEditor()\nRETURN 1\n"
         "FUNCTION Short()\nEd(\"why\", #FUNCTION, #Answer, 2)\nRETURN 1\n");
    CPoly nil;
    // Without an editor both requests are dropped with a trace line.
    EXPECT_EQ(Call("Raise", {Str("note"), Sym("FUNCTION"), Sym("Answer"), CPoly::Int(2), nil}),
              "1");
    EXPECT_EQ(Call("RaiseNew"), "1");
    EXPECT_NE(Trace().find("RaiseEditor(): no source editor for FUNCTION 'Answer'\n"),
              std::string::npos);
    EXPECT_NE(Trace().find("RaiseEditor(): no source editor\n"), std::string::npos);

    std::vector<std::string> requests;
    // The hook writes down each request as kind, name, class, line, note and the two positions,
    // with "-" for no class. It refers to the local list, so the previous hook has to be put back
    // before the test ends.
    SrcEditRequestHook prev = SetSrcEditRequestHook([&](uint32_t nKind, uint32_t nName,
                                                        uint32_t nClass, int32_t nLine,
                                                        const char* pszNote, int32_t nPos1,
                                                        int32_t nPos2) {
        requests.push_back(std::to_string(nKind) + " " + GetAtomText(nName) + " " +
                           (nClass ? GetAtomText(nClass) : "-") + " " + std::to_string(nLine) +
                           " " + pszNote + " " + std::to_string(nPos1) + std::to_string(nPos2));
    });
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    // Returning false means that no view was made; the test only needs to see that one was asked
    // for.
    pToolkit->m_fnSrcEditNewView = [&](CSrcEditDlg&, std::unique_ptr<ISrcEditView>&) {
        requests.push_back("new");
        return false;
    };
    // The optional allows the fake toolkit to be taken out by reset at a chosen point, ahead of
    // the end of the scope.
    std::optional<CScopedPort<IToolkitPort>> toolkit(std::in_place, &InstallToolkitPort, pToolkit);
    EXPECT_EQ(Call("Raise", {Str("note"), Sym("METHOD"), Sym("Open"), CPoly::Int(7), Sym("Door")}),
              "1");
    EXPECT_EQ(Call("Raise", {CPoly::Int(12), Sym("FUNCTION"), Sym("Answer"), CPoly::Int(2), nil}),
              "1");
    EXPECT_EQ(Call("Short"), "1");
    EXPECT_EQ(Call("RaiseNew"), "1");
    toolkit.reset();
    SetSrcEditRequestHook(std::move(prev));
    // METHOD appears as kind 4 and FUNCTION as 2, the INT note 12 arrives as text, and the
    // positions are -1 each because these scripts give none. Ed takes the same note, kind, name
    // and line in short form. Without arguments RaiseEditor does not go through the hook but asks
    // the toolkit for a new view.
    EXPECT_EQ(requests, (std::vector<std::string>{"4 Open Door 7 note -1-1",
                                                  "2 Answer - 2 12 -1-1",
                                                  "2 Answer - 2 why -1-1", "new"}));
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// CreateSoulInstance finds these classes by the part of the name behind "Soul". SoulNone writes
// the field that its Init has set, which shows that Init runs before Export, and it leaves its
// stream handle in the EXTERN dictionary for Late to try afterwards. The others differ in what
// Export returns: a flat array names sounds, two nested arrays name sounds and items, and the rest
// are shapes to be refused.
constexpr const char* kSouls =
    "CLASS SoulNone\nn\n"
    "ON SoulNone Init\nn := \"soul\"\n"
    "ON SoulNone Export(s)\nDictExternPut(#SoulStream, s)\nStreamWrite(s, n)\nRETURN NIL\n"
    "CLASS SoulSounds\nn\n"
    "ON SoulSounds Init\nn := 1\n"
    "ON SoulSounds Export(s)\nRETURN {\"a.wav\", \"b.wav\"}\n"
    "CLASS SoulBoth\nn\n"
    "ON SoulBoth Init\nn := 1\n"
    "ON SoulBoth Export(s)\nRETURN {{\"a.wav\"}, {\"x.itm\", NIL, \"y.itm\"}}\n"
    "CLASS SoulNumber\nn\n"
    "ON SoulNumber Init\nn := 1\n"
    "ON SoulNumber Export(s)\nRETURN 5\n"
    "CLASS SoulInt\nn\n"
    "ON SoulInt Init\nn := 1\n"
    "ON SoulInt Export(s)\nRETURN {\"a.wav\", 3}\n"
    "CLASS SoulHalf\nn\n"
    "ON SoulHalf Init\nn := 1\n"
    "ON SoulHalf Export(s)\nRETURN {{\"a.wav\"}, \"x.itm\"}\n"
    "CLASS SoulFails\nn\n"
    "ON SoulFails Init\nn := 1\n"
    "ON SoulFails Export(s)\nRETURN RetrieveSource(#FUNCTION, \"Nope\")\n"
    "CLASS SoulMute\nn\n"
    "ON SoulMute Init\nn := 1\n"
    "FUNCTION Late()\nRETURN StreamWrite(DictExternGet(#SoulStream), \"late\")\n";

TEST_F(SourceScripts, SoulExportTakesTheNamesItsExportReturns) {
    Load(kSouls);
    const uint32_t nMode = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
    std::unique_ptr<platform::CStorage> pRoot;
    ASSERT_EQ(platform::CompoundFile::Create((m_folder.Path() / "pkg").string(), nMode, &pRoot),
              platform::S_OK);
    struct Case {
        const char* pszSuffix;
        int nResult;
        std::vector<std::string> sounds, items;
    };
    // NIL as a result means no names and still succeeds, and a NIL among the items of SoulBoth is
    // skipped. A result that is wrong in part is refused as a whole: SoulInt returns "a.wav" and
    // 3, and not even "a.wav" is taken. The empty suffix fails like Missing, as kSouls has no
    // class for either.
    for (const Case& c : std::initializer_list<Case>{
             {"None", 1, {}, {}},
             {"Sounds", 1, {"a.wav", "b.wav"}, {}},
             {"Both", 1, {"a.wav"}, {"x.itm", "y.itm"}},
             {"Number", 0, {}, {}},
             {"Int", 0, {}, {}},
             {"Half", 0, {}, {}},
             {"Mute", 0, {}, {}},  // no Export
             {"Fails", 0, {}, {}},  // Export ended in an error and returned nothing
             {"Missing", 0, {}, {}},
             {"", 0, {}, {}},
         }) {
        SCOPED_TRACE(c.pszSuffix);
        std::unique_ptr<platform::CStream> pStream;
        ASSERT_EQ(pRoot->CreateStream(std::string("s") + c.pszSuffix,
                                      nMode | platform::STGM_CREATE, &pStream),
                  platform::S_OK);
        std::shared_ptr<platform::CStream> pShared(std::move(pStream));
        // The entry put in beforehand shows that found names are appended and that a refused
        // export leaves the list as it was.
        std::vector<std::string> sounds{"kept.wav"}, items;
        EXPECT_EQ(CreateSoulInstance(c.pszSuffix, pShared, sounds, items), c.nResult);
        std::vector<std::string> expect{"kept.wav"};
        expect.insert(expect.end(), c.sounds.begin(), c.sounds.end());
        EXPECT_EQ(sounds, expect);
        EXPECT_EQ(items, c.items);
    }
    // Only the failing RetrieveSource in SoulFails raises a run-time report; the other refusals
    // show in the result alone.
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Invalid FUNCTION 'Nope'"), std::string::npos) << m_reports[0];

    // The stream received what Export wrote, and its handle is gone after the call.
    std::unique_ptr<platform::CStream> pWritten;
    // The stream object of the loop ended with its pass, so the same name can be opened again in
    // exclusive mode, and reading begins at the start.
    ASSERT_EQ(pRoot->OpenStream("sNone", nMode, &pWritten), platform::S_OK);
    char buf[16] = {};
    uint32_t nRead = 0;
    ASSERT_EQ(pWritten->Read(buf, sizeof buf, &nRead), platform::S_OK);
    EXPECT_EQ(std::string(buf, nRead), "soul");
    // Late still gets the handle value out of the dictionary, but writing through it yields -1,
    // since the handle was valid only during the export.
    EXPECT_EQ(Call("Late"), "-1");
}

TEST_F(SourceScripts, SoulSuffixBeyondTheClassNameRoomIsRefused) {
    // One character more than the longest suffix allowed. The stream passed along is null, as the
    // refusal comes without any use of it.
    const std::string strLong(kMaxSoulSuffix + 1, 'x');
    Load("FUNCTION Unused()\nRETURN 1\n");
    std::shared_ptr<platform::CStream> pNone;
    std::vector<std::string> sounds, items;
    EXPECT_EQ(CreateSoulInstance(strLong, pNone, sounds, items), 0);
    EXPECT_NE(Trace().find("suffix '" + strLong + "' too long"), std::string::npos);
}

}  // namespace
