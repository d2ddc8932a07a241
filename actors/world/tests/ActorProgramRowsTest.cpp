// The actor table's package, texture and program rows with the real lower modules: packages
// written by the actor model's writer and extracted into folders (hostile names included), the
// texture manager's slots, the scene's master tick on the main timers run by hand, a voice
// program's listener on a real endpoint, and the ACTOR describer over the live-actor registry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorPackage.h"
#include "actors/model/PartLook.h"
#include "actors/model/testing/AgencyFolderFake.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/sysfuncs/ActorProgramSysfuncs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/image/Dib.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/desktop/VoiceProbe.h"
#include "platform/files/Path.h"
#include "platform/net/HostLookup.h"
#include "platform/process/HandleTable.h"
#include "platform/storage/CompoundFile.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "base/ports/ScenePort.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/Subprocess.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The helper uses this one mode for the root, the storages and the streams. A file already at the
// path is replaced, so a test can write a package over an earlier one.
constexpr uint32_t kCreateMode =
    platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;

constexpr const char* kDummyScripts =
    "----#V2\n"
    "TEMPLATE Dummy\n"
    "PART HEAD\n DIM 2 2 2\n"
    "PART NECK\n DIM 1 1 1\n"
    "JOINT J1 FROM ORIGIN 0 0 0\n TO HEAD 0 1 0\n"
    "JOINT J2 FROM HEAD 0 -1 0\n TO NECK 0 1 0\n";

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty text
// and no error, so a missing file shows up as a failed comparison in the calling test.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& strContent) {
    // The parent folders come first because an output stream doesn't create them. The stream on
    // the next line is a temporary, so it's flushed and closed by the end of that statement and
    // the sysfunc under test can open the file at once.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strContent;
}

// Every file below the folder with its content, by path relative to it.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // A folder that doesn't exist counts as an empty one. Without this check the directory
    // iterator would throw. Subfolders without files leave no trace in the result either, because
    // only regular files are entered.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    return files;
}

// A package by hand: storages with their streams (name, content), and the root's "UNI" when
// given.
void WritePackage(const fs::path& path, const std::map<std::string, Lines>& storages,
                  const char* pszUni = nullptr) {
    std::unique_ptr<platform::CStorage> pRoot;
    // ASSERT macros need a function returning void, which is why this helper returns nothing. A
    // failure here ends only the helper; the calling test goes on and fails at its own checks.
    ASSERT_EQ(platform::CompoundFile::Create(path.string(), kCreateMode, &pRoot), platform::S_OK);
    for (const auto& [strStorage, streams] : storages) {
        // Declared inside the loop, so each storage is released before the next one is created and
        // before the root, which outlives them all. The same holds for the streams inside their
        // storage.
        std::unique_ptr<platform::CStorage> pStorage;
        ASSERT_EQ(pRoot->CreateStorage(strStorage, kCreateMode, &pStorage), platform::S_OK);
        for (const std::string& strName : streams) {
            std::unique_ptr<platform::CStream> pStream;
            ASSERT_EQ(pStorage->CreateStream(strName, kCreateMode, &pStream), platform::S_OK);
            // The content names its own origin: stream "b" in storage "BMP" holds "BMP b". After
            // an extraction the content of a file therefore tells which storage it was copied
            // from.
            const std::string strContent = strStorage + " " + strName;
            pStream->Write(strContent.data(), uint32_t(strContent.size()));
        }
    }
    // A null pszUni leaves the stream out altogether, which isn't the same as an empty "UNI". The
    // text is written without its terminating zero.
    if (pszUni) {
        std::unique_ptr<platform::CStream> pStream;
        ASSERT_EQ(pRoot->CreateStream("UNI", kCreateMode, &pStream), platform::S_OK);
        pStream->Write(pszUni, uint32_t(std::strlen(pszUni)));
    }
}

// Common fixture of the rows below. Sysfuncs are called by name through the real table, message
// boxes land in m_boxes, and derived fixtures hook in through LoadStore or their own SetUp, which
// must call this one first.
class ActorProgramRows : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The store opens before the test's folder becomes the base folder.
        LoadStore();
        platform::SetBaseFolder(m_folder.Path());
        ActorsWorldInit();
        ShowInternal = 1;
        // The hook captures this fixture, so the previous one is kept and must go back in
        // TearDown; otherwise a later report would call into a destroyed object.
        m_prevBoxHook = SetAppReportHook(
            [this](const std::string&, const std::string& strText) { m_boxes.push_back(strText); });
        // The extraction tests count on this value: with it, a file already in the target folder
        // is kept unless the call's own argument turns the check off.
        RegPutProductString("Settings", "NoOverwrite", "1");
    }
    // Undoes SetUp in reverse: first the hook, then the world module, then the base folder, and
    // the script system last, since the others were built on top of it.
    void TearDown() override {
        SetAppReportHook(std::move(m_prevBoxHook));
        m_actors.clear();
        ActorsWorldExit();
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }
    // Runs in the middle of SetUp, before the base folder changes and before ActorsWorldInit. A
    // fixture that needs script classes loaded overrides it; the others start without any.
    virtual void LoadStore() {}
    // Looks the row up in the sysfunc tables and calls it with the arguments as one array. An
    // unknown name fails the test and gives nil instead of following a null record.
    CPoly Sysfunc(const char* pszName, std::vector<CPoly> args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        if (!pRecord) return {};
        CPoly result;
        SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    // The call's result; bRaised tells whether a guard raised the script exception.
    CPoly Guarded(const char* pszName, std::vector<CPoly> args, bool& bRaised) {
        // Cleared first, so a test can pass the same flag to several calls in a row. Only the
        // script exception is caught; another exception passes through and fails the test.
        bRaised = false;
        try {
            return Sysfunc(pszName, std::move(args));
        } catch (const CScriptException&) {
            bRaised = true;
            return {};
        }
    }
    static CPoly S(const std::string& str) {
        // Kept alive for the test: script strings point into it.
        static std::vector<std::unique_ptr<std::string>> keep;
        // The strings are held by pointer because the vector moves its elements when it grows. A
        // short std::string keeps its characters inside itself, so moving it would leave earlier
        // script values pointing at the old place.
        keep.push_back(std::make_unique<std::string>(str));
        return CPoly::String(keep.back()->c_str(), uint32_t(keep.back()->size()));
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    static constexpr CPoly kNil{};
    static constexpr CPoly kTrue = CPoly::Bool(1);
    static constexpr CPoly kFalse = CPoly::Bool(0);
    CPoly Array(const std::vector<CPoly>& elements) {
        // The array is allocated on the current runtime thread with room for all elements, filled,
        // and then given its count. An empty list skips the loop and gives an array of count 0,
        // which the export test uses.
        ArrayHead* pHead = DynAllocArray(CurrentRuntimeThread(), uint32_t(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i) pHead->m_pElements[i] = elements[i];
        pHead->m_nCount = uint32_t(elements.size());
        return CPoly::Array(pHead);
    }
    fs::path Base() const { return m_folder.Path(); }
    // A folder of the base folder as scripts write it, with its trailing backslash.
    static std::string Folder(const char* pszName) { return P(pszName) + "\\"; }
    // A path of the program folder as scripts write it.
    static std::string P(const std::string& strRel) { return ProgramFolder() + strRel; }

    std::vector<std::shared_ptr<CActor>> m_actors;
    std::vector<std::string> m_boxes;
    AppReportHook m_prevBoxHook;
};

// ---- packages ----

class ActorPackageRows : public ActorProgramRows {
protected:
    // Gives the template "Dummy" two outfits with one look each. Both use the surface "cube", but
    // each has its own texture and sound: RED goes with woodRED and DummyRED. The expected names
    // in the package tests follow from this.
    void SetUp() override {
        ActorProgramRows::SetUp();
        for (const char* pszOutfit : {"RED", "BLUE"}) {
            COutfitItem item;
            item.m_looks.resize(1);
            item.m_looks[0].SetSurface("cube");
            item.m_looks[0].SetTexture(0, std::string("wood") + pszOutfit);
            ASSERT_EQ(SpacesPort()->StoreOutfit("Dummy", pszOutfit, item), 1);
            // The last argument of ItemPath selects the kind of item: these tests pass 1 for a
            // texture, 2 for a surface and 9 for a stored outfit. The short texts stand in for
            // real file contents, as the packages are compared byte for byte only.
            WriteAll(m_agency.ItemPath(0, std::string("wood") + pszOutfit, 1),
                     std::string("bmp ") + pszOutfit);
            WriteAll(m_agency.SoundFolder() / (std::string("Dummy") + pszOutfit + ".WAV"),
                     std::string("wave ") + pszOutfit);
        }
        WriteAll(m_agency.ItemPath(0, "cube", 2), "srf cube");
    }
    void LoadStore() override {
        RegPutProductString("Settings", "RefreshAkasha", "0");
        Load("CLASS SoulDummy\nx\nFUNCTION Nothing\nRETURN 0\n");
        // A fatal failure inside a called helper ends only that helper, so it has to be asked for
        // here. The trace goes to stderr to show why the scripts didn't load.
        if (HasFatalFailure()) std::cerr << Trace();
    }
    // The outfit streams of a package.
    Lines Outfits(const fs::path& package) {
        // The storage is declared after the root and so is released before it. A package that
        // can't be opened, or has no "OUT", gives an empty list, which is what the refused exports
        // below expect.
        std::unique_ptr<platform::CStorage> pRoot, pOut;
        Lines names;
        if (platform::StgFailed(platform::CompoundFile::Open(
                package.string(), platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &pRoot)) ||
            platform::StgFailed(pRoot->OpenStorage(
                "OUT", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &pOut)))
            return names;
        std::vector<platform::CStatStg> elements;
        pOut->EnumElements(&elements);
        for (const auto& element : elements) names.push_back(element.strName);
        // Sorted so that the expected lists don't depend on the order in which the compound file
        // enumerates its elements.
        std::sort(names.begin(), names.end());
        return names;
    }

    actorstest::CAgencyFolderFake m_agency;
    toolkittest::CProblemDlgFake m_problems;
};

// Shows that text and array forms of the list select the same outfits, that an empty array means
// all outfits, and that a refused list leaves no outfits behind in the package.
TEST_F(ActorPackageRows, ExportActorTakesTheOutfitListAsTextOrArray) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> outfits;
        bool bResult;
        Lines streams;
    };
    // The "too long" case cuts two elements from this, 1000 and 1048 characters, which make 2048
    // together. The export then returns 0 without a report, unlike the wrong element type, which
    // is reported.
    const std::string strLong(2048, 'x');
    const Case cases[] = {
        {"text", {S("RED;BLUE")}, true, {"Dummy@BLUE", "Dummy@RED"}},
        {"array", {Array({S("RED"), S("BLUE")})}, true, {"Dummy@BLUE", "Dummy@RED"}},
        {"one", {Array({S("RED")})}, true, {"Dummy@RED"}},
        {"empty", {Array({})}, true, {"Dummy@BLUE", "Dummy@RED"}},
        {"number", {Array({S("RED"), I(5)})}, false, {}},
        {"too long", {Array({S(strLong.substr(0, 1000)), S(strLong.substr(0, 1048))})}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Reports pile up over the calls, so they are cleared to judge each case by its own.
        m_reports.clear();
        const std::string strFile = std::string("out\\") + c.pszName + ".pkg";
        fs::create_directories(Base() / "out");
        CPoly result = Sysfunc("ExportActor", {S("Dummy"), c.outfits[0], S(P(strFile)), kTrue, kNil});
        EXPECT_EQ(result.Word(), c.bResult ? 1u : 0u);
        EXPECT_EQ(Outfits(Base() / "out" / (std::string(c.pszName) + ".pkg")), c.streams);
        if (std::string(c.pszName) == "number") {
            ASSERT_EQ(m_reports.size(), 1u);
            // The index in the report counts from 0: in the array of "RED" and 5 the number is the
            // second element, hence [1]. The argument number checked after the loop counts from 1,
            // so the list is argument 2 there.
            EXPECT_NE(m_reports[0].find("ExportActor(): Invalid type INT instead of STRING in "
                                        "array [1]"),
                      std::string::npos)
                << m_reports[0];
        } else {
            // The message after << is evaluated only when the check fails, and then the list has a
            // first element. On success m_reports[0] isn't touched.
            EXPECT_TRUE(m_reports.empty()) << m_reports[0];
        }
    }
    // Another type is the argument type error.
    EXPECT_EQ(Sysfunc("ExportActor", {S("Dummy"), I(3), S(P("out\\x.pkg")), kNil, kNil}).Word(), 0u);
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Arg 2 for sysfunc 'ExportActor' has type INT"));
}

TEST_F(ActorPackageRows, PackagesAreWrittenAndReadOnlyWhereScriptsMay) {
    // The agency's folder lies outside the base folder set in SetUp, so it serves as the forbidden
    // place for writing, reading and extracting.
    const fs::path outside = m_agency.Base() / "elsewhere.pkg";
    bool bRaised = false;
    Guarded("ExportActor", {S("Dummy"), S("RED"), S(outside.string()), kNil, kNil}, bRaised);
    EXPECT_TRUE(bRaised);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(sysfunctest::Reported(m_boxes, "Attempt to write file") ||
                sysfunctest::Reported(m_reports, "Attempt to write file"));
    // A real package now stands at the forbidden path, so the two refusals that follow can't come
    // from a missing or damaged file.
    WritePackage(outside, {{"OUT", {"a"}}});
    Guarded("ImportActor", {S(outside.string())}, bRaised);
    EXPECT_TRUE(bRaised);
    Guarded("ExtractActor", {S(outside.string()), S(Folder("x"))}, bRaised);
    EXPECT_TRUE(bRaised);
    // The same package is copied to a permitted place. The source is now allowed and only the
    // target folder remains as the reason for the exception.
    fs::copy_file(outside, Base() / "in.pkg");
    Guarded("ExtractActor", {S(P("in.pkg")), S(m_agency.Base().string() + "/")}, bRaised);
    EXPECT_TRUE(bRaised);
    // An exact list, so a file extracted into the agency's folder in spite of the exception would
    // show up here.
    EXPECT_EQ(m_agency.FilesOf(m_agency.Base()), (Lines{"elsewhere.pkg", "loc0", "sound"}));
}

TEST_F(ActorPackageRows, ExtractActorWritesTheAskedStoragesByteForByte) {
    fs::create_directories(Base() / "out");
    ASSERT_EQ(Sysfunc("ExportActor", {S("Dummy"), S(""), S(P("out\\Dummy.pkg")), kTrue, kTrue}).Word(),
              1u);
    const fs::path package = Base() / "out" / "Dummy.pkg";
    // The storages as another reader of compound files sees them.
    std::optional<std::string> listing = testsupport::OlefileListing(package.string());
    ASSERT_TRUE(listing) << "python3-olefile is part of the test set-up";
    // The trailing space closes the name, so "DummyRED " can't match the start of a longer one. "D
    // SPR" expects the storage itself: the outfits have no sprites, yet the storage must be there,
    // because extraction fails when one is missing.
    for (const char* psz : {"F OUT/Dummy@RED ", "F BMP/woodRED ", "F SND/DummyRED ", "F SRF/cube ",
                            "D SPR", "F UNI "})
        EXPECT_NE(listing->find(psz), std::string::npos) << psz << " in " << *listing;
    fs::create_directories(Base() / "x");
    ASSERT_EQ(Sysfunc("ExtractActor", {S(P("out\\Dummy.pkg")), S(Folder("x"))}).Word(), 1u);
    // The outfits are compared with the files the agency stored, not with a text from this test.
    // The surface and the "UNI" sources are in the package but not in this list, since the call
    // with two arguments leaves them out.
    const std::map<std::string, std::string> expected{
        {"Dummy@BLUE.Out", ReadAll(m_agency.ItemPath(0, "Dummy@BLUE", 9))},
        {"Dummy@RED.Out", ReadAll(m_agency.ItemPath(0, "Dummy@RED", 9))},
        {"woodBLUE.Bmp", "bmp BLUE"},
        {"woodRED.Bmp", "bmp RED"},
        {"DummyBLUE.Wav", "wave BLUE"},
        {"DummyRED.Wav", "wave RED"},
    };
    EXPECT_EQ(Tree(Base() / "x"), expected);

    // Dotless names get their storage's extension; existing files stay while NoOverwrite is 1.
    WritePackage(Base() / "plain.pkg", {{"OUT", {"o"}}, {"BMP", {"b", "c.x"}}, {"SND", {"s"}},
                                        {"SPR", {"p"}}, {"SRF", {"f"}}, {"JPG", {"j"}}});
    fs::create_directories(Base() / "y");
    // Put there before the extraction: the stream "b" of "BMP" would become this very file, so its
    // content shows whether the copy was skipped.
    WriteAll(Base() / "y" / "b.Bmp", "mine");
    ASSERT_EQ(Sysfunc("ExtractActor", {S(P("plain.pkg")), S(Folder("y"))}).Word(), 1u);
    // The name "c.x" already has a dot and gets no second extension. "SRF" and "JPG" are in the
    // package, but their files must be absent because the flags for them weren't passed.
    EXPECT_EQ(Tree(Base() / "y"),
              (std::map<std::string, std::string>{{"o.Out", "OUT o"}, {"b.Bmp", "mine"},
                                                  {"c.x", "BMP c.x"}, {"s.Wav", "SND s"},
                                                  {"p.Spr", "SPR p"}}));
    // Without the check the copy replaces it; with bSrfUni and valbJpg the others come too, and
    // a package without "UNI" is still whole.
    ASSERT_EQ(Sysfunc("ExtractActor", {S(P("plain.pkg")), S(Folder("y")), kTrue, kTrue, kFalse}).Word(),
              1u);
    EXPECT_EQ(ReadAll(Base() / "y" / "b.Bmp"), "BMP b");
    EXPECT_EQ(ReadAll(Base() / "y" / "f.Srf"), "SRF f");
    EXPECT_EQ(ReadAll(Base() / "y" / "j.Jpg"), "JPG j");
    EXPECT_FALSE(fs::exists(Base() / "y" / "plain.Uni"));
}

TEST_F(ActorPackageRows, ExtractActorStopsAtTheFirstMissingStorage) {
    WritePackage(Base() / "nospr.pkg", {{"OUT", {"o"}}, {"BMP", {"b"}}, {"SND", {"s"}}},
                 "FUNCTION f()\nRETURN 1\n");
    fs::create_directories(Base() / "z");
    EXPECT_EQ(Sysfunc("ExtractActor", {S(P("nospr.pkg")), S(Folder("z")), kTrue}).Word(), 0u);
    // The storages are copied in the order OUT, BMP, SND, SPR. What was written before the missing
    // "SPR" stays on disk, so a result of 0 doesn't mean an untouched folder.
    EXPECT_EQ(Tree(Base() / "z"),
              (std::map<std::string, std::string>{
                  {"o.Out", "OUT o"}, {"b.Bmp", "BMP b"}, {"s.Wav", "SND s"}}));
    // With every storage there, the sources come out under the package's base name.
    WritePackage(Base() / "Full.pkg",
                 {{"OUT", {}}, {"BMP", {}}, {"SND", {}}, {"SPR", {}}, {"SRF", {}}},
                 "FUNCTION f()\nRETURN 1\n");
    // All five storages exist but hold no streams. An empty storage is fine; only a missing one
    // stops the extraction.
    EXPECT_EQ(Sysfunc("ExtractActor", {S(P("Full.pkg")), S(Folder("z")), kTrue}).Word(), 1u);
    EXPECT_EQ(ReadAll(Base() / "z" / "Full.Uni"), "FUNCTION f()\nRETURN 1\n");
}

TEST_F(ActorPackageRows, AnUnreadablePackageIsProblem887) {
    WriteAll(Base() / "junk.pkg", "not a compound file");
    EXPECT_EQ(Sysfunc("ExtractActor", {S(P("junk.pkg")), S(Folder("z"))}).Word(), 0u);
    // Compares the whole list of calls, so exactly one problem dialog may appear, with the path as
    // the script wrote it and no further texts.
    EXPECT_EQ(m_problems.TakeCalls(), Lines{"ProblemDlg 887 " + P("junk.pkg") + " null null null"});
}

// Stream names from another user's file: written by our writer under harmless names of the same
// length, then renamed in the file's directory entries to names our writer refuses.
TEST_F(ActorPackageRows, HostileStreamNamesWriteNothingOutsideTheFolder) {
    const fs::path package = Base() / "hostile.pkg";
    // The letters Q, R and S mark the characters to be replaced. "zz" stays as it is and shows
    // whether a harmless stream is still extracted beside the hostile ones.
    WritePackage(package, {{"OUT", {"QQ", "aQb", "aRb", "cSx", "zz"}}});
    std::string strBytes = ReadAll(package);
    // Directory entries hold names as UTF-16, so the search runs over the raw bytes of the
    // two-byte text. The stream contents are one-byte text and can't match. Both names must have
    // the same length: then the length stored in the entry stays right and nothing in the file
    // shifts.
    auto rename = [&](std::u16string_view from, std::u16string_view to) {
        std::string strFrom(reinterpret_cast<const char*>(from.data()), from.size() * 2);
        std::string strTo(reinterpret_cast<const char*>(to.data()), to.size() * 2);
        size_t n = strBytes.find(strFrom);
        ASSERT_NE(n, std::string::npos);
        strBytes.replace(n, strTo.size(), strTo);
    };
    rename(u"QQ", u"..");
    rename(u"aQb", u"a\\b");
    rename(u"aRb", u"a/b");
    rename(u"cSx", u"c:x");
    WriteAll(package, strBytes);
    // The target lies one level down, so a file that escaped through ".." would land in "h", which
    // the check below still covers.
    fs::create_directories(Base() / "h" / "in");
    EXPECT_EQ(Sysfunc("ExtractActor", {S(P("hostile.pkg")), S(P("h\\in\\"))}).Word(), 0u);
    // Not even "zz" comes out, and the call returns 0: the bad names make the whole extraction
    // fail without a file left behind. The empty folder "in" doesn't count, as Tree lists files
    // only.
    EXPECT_EQ(Tree(Base() / "h"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(Tree(Base()).count("a"), 0u);
}

// ---- textures and surfaces ----

class ActorTextureRows : public ActorProgramRows {
protected:
    // Replaces the spaces port for these tests. A test sets the functions it needs and so decides
    // which names exist and what they hold.
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
};

TEST_F(ActorTextureRows, StoredTexturesAndSurfacesThroughTheAgency) {
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnLoadTextureDib, [](const char* pszName) {
        const std::string strName = pszName;
        if (strName == "t8") return DIBCreate(4, 4, 8);
        if (strName == "t16") return DIBCreate(4, 4, 16);
        if (strName == "t24.JPG") return DIBCreate(4, 4, 24);
        // An unknown name gives an empty handle, which FileGetBits must turn into 0 bits rather
        // than an error.
        return DIBHandle();
    });
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnGetTextureType,
                 [](const std::string& strName, int32_t& nType) {
                     // The two types behave differently in the cases below: "brick" is a texture
                     // without an extension, while "photo" of type 10 counts only when asked for
                     // as "photo.JPG".
                     if (strName == "brick" || strName == "brick.BMP") nType = 1;
                     else if (strName == "photo" || strName == "photo.JPG") nType = 10;
                     else return 0;
                     return 1;
                 });
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnSurfaceSize,
                 [](const std::string& strName, int32_t& nFaces, int32_t& nVertices) {
                     nFaces = nVertices = 1;
                     // The name "42" is there for the case that passes the INT 42: IsSurface has
                     // to turn the number into text before asking the port.
                     return strName == "cube" || strName == "42";
                 });
    struct Case {
        const char* pszRow;
        CPoly arg;
        uint32_t nTag;
        int64_t nResult;
    };
    const Case cases[] = {
        {"FileGetBits", S("t8"), kPolyInt, 8},          {"FileGetBits", S("t16"), kPolyInt, 16},
        {"FileGetBits", S("t24.JPG"), kPolyInt, 24},    {"FileGetBits", S("none"), kPolyInt, 0},
        {"FileGetColor", S("t8"), kPolyColor, 0},       {"IsTexture", S("brick"), kPolyBool, 1},
        {"IsTexture", S("photo"), kPolyBool, 0},        {"IsTexture", S("photo.JPG"), kPolyBool, 1},
        {"IsTexture", S("none"), kPolyBool, 0},         {"IsSurface", S("cube"), kPolyBool, 1},
        {"IsSurface", I(42), kPolyBool, 1},             {"IsSurface", S("none"), kPolyBool, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszRow) + " " + c.arg.AsText());
        CPoly result = Sysfunc(c.pszRow, {c.arg});
        // The tag is checked besides the value because a 0 may be an INT, a color or a BOOL, and
        // scripts can tell them apart.
        EXPECT_EQ(result.Tag(), c.nTag);
        EXPECT_EQ(int64_t(result.Word()), c.nResult);
    }
    // IsSurface took an INT without complaint. The next call shows that FileGetBits doesn't: it
    // reports the type and gives 0.
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(Sysfunc("FileGetBits", {I(3)}).Word(), 0u);
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Arg 1 for sysfunc 'FileGetBits' has type INT"));
}

// The real texture manager, its slots loaded from the agency.
TEST_F(ActorTextureRows, TexGetColorAveragesALoadedSlot) {
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnLoadTextureDib, [](const char* pszName) {
        const std::string strName = pszName;
        DIBHandle hDIB = DIBCreate(4, 4, strName == "one" ? 8 : 16);
        if (strName != "one") return hDIB;
        uint8_t* pHeader = hDIB.Lock();
        // The color table follows the header with four bytes per entry, in the order blue, green,
        // red, so this is entry 3.
        uint8_t* pEntry = pHeader + kDIBHeaderSize + 4 * 3;
        pEntry[0] = 30;  // blue
        pEntry[1] = 20;
        pEntry[2] = 10;
        // All pixels get index 3. A row of 4 pixels at 8 bits takes 4 bytes, so 4 rows are 16
        // bytes. With a single color in the picture the average must be exactly that entry.
        std::memset(DIBBits(pHeader), 3, DIBRowBytes(4, 8) * 4);
        return hDIB;
    });
    // The texture manager belongs to the scene, so the scene must be up before GetTex and is taken
    // down at the end of the test.
    ASSERT_TRUE(SceneInit());
    const int32_t nOne = TheTexMan()->GetTex("one", true);
    const int32_t nDeep = TheTexMan()->GetTex("deep", true);
    ASSERT_GE(nOne, 0);
    ASSERT_GE(nDeep, 0);
    const int32_t nCount = ScenePort()->TexSlotCount();
    CPoly color = Sysfunc("TexGetColor", {I(nOne)});
    EXPECT_EQ(color.Tag(), kPolyColor);
    // Colors have red in the lowest byte: red 10, green 20 and blue 30 give 0x1E140A, the reverse
    // of the byte order in the color table.
    EXPECT_EQ(color.Word(), 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(Sysfunc("TexGetColor", {CPoly::Real(nOne + 0.2)}).Word(), color.Word());
    EXPECT_TRUE(m_reports.empty());
    // A free slot, and numbers outside the table.
    for (int32_t n : {-1, nCount, nCount - 1}) {
        // Only two textures were loaded, so the last slot, nCount - 1, is still free. It must be
        // treated like the two numbers outside the table: one report and the color 0.
        SCOPED_TRACE(n);
        m_reports.clear();
        CPoly none = Sysfunc("TexGetColor", {I(n)});
        EXPECT_EQ(none.Tag(), kPolyColor);
        EXPECT_EQ(none.Word(), 0u);
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_NE(m_reports[0].find("TexGetColor(): Invalid TexIdx '" + std::to_string(n) + "'"),
                  std::string::npos)
            << m_reports[0];
    }
    SceneExit();
}

// ---- the master tick, the log window and the drive root ----

class ActorTickRows : public ActorProgramRows {
protected:
    void SetUp() override {
        ActorProgramRows::SetUp();
        m_shell.Set(&basetest::CShellPortFake::m_fnViewMasterTick, [this] { ++m_nTicks; });
    }
    // The tick is stopped first, while the manual clock still exists. The intervals are global, so
    // the values saved when the fixture was built go back for the tests that follow.
    void TearDown() override {
        SetMainTick(0);
        for (int n = 0; n < kTickModes; ++n) SetMasterTickInterval(n, m_saved[size_t(n)]);
        ActorProgramRows::TearDown();
    }
    // How many master ticks ran in nMs, in steps of 10 ms.
    int TicksIn(uint64_t nMs) {
        m_nTicks = 0;
        for (uint64_t n = 0; n < nMs; n += 10) {
            // Advances by 10 ms, the shortest interval the cases reach, and runs the due timers
            // after each step. One large jump wouldn't show how often a timer fires on the way.
            m_clock.Advance(10);
            platform::MainTimers().RunDue();
        }
        return m_nTicks;
    }

    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    // Must be declared before m_scoped, which refers to it: members are destroyed in reverse
    // order, so the scoped clock is gone before the clock it points to.
    platform::CManualClock m_clock{1000};
    platform::CScopedClock m_scoped{m_clock};
    int m_nTicks = 0;
    std::array<uint32_t, kTickModes> m_saved{MasterTickInterval(0), MasterTickInterval(1),
                                            MasterTickInterval(2), MasterTickInterval(3)};
};

TEST_F(ActorTickRows, MasterTimerSetsTheIntervals) {
    SetMainTick(1);
    ASSERT_TRUE(MainTickRunning());
    EXPECT_EQ(TicksIn(400), 10);  // 40 ms
    // The cases build on one another: the intervals set by one are the starting values of the
    // next, so their order matters. nResult is the interval before the call, as in the second
    // case, which returns 40 and sets 10.
    struct Case {
        std::vector<CPoly> args;
        int32_t nResult;
        std::array<uint32_t, 4> intervals;
        int nTicksIn400;
    };
    // Values below 10 are raised to 10, as 5 and -5 show, and reals are rounded: 0.4 becomes mode
    // 0 and 99.6 becomes 100. A mode outside 0 to 3 gives 0 and changes nothing. Without a second
    // argument the interval is only read.
    const Case cases[] = {
        {{}, 40, {40, 40, 200, 500}, 10},
        {{I(0), I(5)}, 40, {10, 40, 200, 500}, 40},
        {{I(2), I(300)}, 200, {10, 40, 300, 500}, 40},
        {{I(3), I(-5)}, 500, {10, 40, 300, 10}, 40},
        {{I(3)}, 10, {10, 40, 300, 10}, 40},
        {{I(4), I(100)}, 0, {10, 40, 300, 10}, 40},
        {{I(-1)}, 0, {10, 40, 300, 10}, 40},
        {{CPoly::Real(0.4), CPoly::Real(99.6)}, 10, {100, 40, 300, 10}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.nResult));
        EXPECT_EQ(Sysfunc("MasterTimer", c.args).IntValue(), c.nResult);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(MasterTickInterval(n), c.intervals[size_t(n)]) << n;
        EXPECT_TRUE(MainTickRunning());
        // Only mode 0 is in force here, so the count follows the first interval: 400 ms at 10 ms
        // are 40 ticks, at 100 ms 4. Changes to modes 2 and 3 leave it alone. The running timer
        // has to take up a new interval without being restarted by the test.
        EXPECT_EQ(TicksIn(400), c.nTicksIn400);
    }
}

TEST_F(ActorTickRows, LogFlushSetsTheWindowsFlag) {
    Lines calls;
    uint32_t nWindow = 0;
    // Captured by reference, so the same fake reports no window at first and window 7 after the
    // assignment below.
    m_shell.Set(&basetest::CShellPortFake::m_fnLogViewWindow, [&] { return nWindow; });
    m_shell.Set(&basetest::CShellPortFake::m_fnLogViewSetFlush,
                [&](bool b) { calls.push_back(std::string("flag ") + (b ? "on" : "off")); });
    m_shell.Set(&basetest::CShellPortFake::m_fnLogViewFlush, [&] { calls.push_back("flush"); });
    Sysfunc("LogFlush", {});
    EXPECT_TRUE(calls.empty()) << "nothing without a window";
    nWindow = 7;
    struct Case {
        std::vector<CPoly> args;
        Lines calls;
    };
    // No argument counts as true. The flag is set before the flush, and switching it off doesn't
    // flush. The INT 1 isn't accepted as true: it's reported and the flag goes off.
    for (const Case& c : std::initializer_list<Case>{{{}, {"flag on", "flush"}},
                                                     {{kTrue}, {"flag on", "flush"}},
                                                     {{kFalse}, {"flag off"}},
                                                     {{I(1)}, {"flag off"}}}) {
        calls.clear();
        EXPECT_TRUE(Sysfunc("LogFlush", c.args).IsNil());
        EXPECT_EQ(calls, c.calls);
    }
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Arg 1 for sysfunc 'LogFlush' has type INT"));
}

TEST_F(ActorTickRows, PathNameCDIsTheActorTablesPrimitive) {
    const SysfuncRecord* pRecord = SysfuncLookupName("PathNameCD");
    ASSERT_NE(pRecord, nullptr);
    // Finding the same record again through its handler shows that the lookup by handler doesn't
    // end at another row sharing that handler.
    EXPECT_EQ(SysfuncFindByHandlerInTables(pRecord->m_pHandler), pRecord);
    EXPECT_NE(pRecord->m_nResult & SYSFUNC_PRIMITIVE, 0u);
    bool bInActorTable = false;
    // Compares addresses, not names: the record found by name must be the very row of the actor
    // table, not one of the same name in another table.
    for (const SysfuncRecord& row : ActorSysfuncTable()) bInActorTable |= &row == pRecord;
    EXPECT_TRUE(bInActorTable);
    // Drive index 4 is the letter E.
    std::string strDrive = "E";
    // The reader captures strDrive by reference, so changing the variable later changes the
    // setting. Sections other than "Initial" get their default.
    SettingsReader fnOld = SetSettingsReader(
        [&](const char* pszSection, const char*, const char* pszDef) {
            return std::string(pszSection) == "Initial" ? strDrive : std::string(pszDef);
        });
    CPoly root = Sysfunc("PathNameCD", {});
    EXPECT_EQ(std::string(root.Chars(), root.Length()), "E:\\");
    strDrive = "g";
    CPoly other = Sysfunc("PathNameCD", {});
    // Put back before the remaining checks, since the reader refers to a local variable of this
    // test. The small letter "g" has to come out as a capital.
    SetSettingsReader(fnOld);
    EXPECT_EQ(std::string(other.Chars(), other.Length()), "G:\\");
    EXPECT_EQ(std::string(root.Chars(), root.Length()), "E:\\") << "a text given out stays";
}

// ---- the voice contact ----

class VoiceContactRows : public ActorProgramRows {
protected:
    void SetUp() override {
        ActorProgramRows::SetUp();
        m_runtime.emplace("runtime");
        m_prevRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
        // Points the endpoint folder into a temporary one, so listeners of the user's real session
        // are neither found nor contacted. The folder itself must then be created, which the next
        // check does.
        setenv("XDG_RUNTIME_DIR", m_runtime->Path().c_str(), 1);
        std::string strError;
        ASSERT_TRUE(platform::MakePrivateRuntimeFolder(platform::VoiceEndpointFolder(), strError))
            << strError;
        m_prevFolder = SetVoiceProgramFolder(m_program.Path());
        // Short enough to keep the tests quick, and well below the full second for which the
        // silent listener holds back its answer.
        m_prevWait = SetVoiceAnswerWait(std::chrono::milliseconds(300));
        m_sound.Set(&basetest::CSoundPortFake::m_fnSoundFXSuspend, [this] { Record("suspend"); });
        m_sound.Set(&basetest::CSoundPortFake::m_fnSoundFXResume, [this] { Record("resume"); });
        m_sound.Set(&basetest::CSoundPortFake::m_fnSoundFXExit, [this] { Record("exit"); });
        m_prevResolver = platform::SetHostResolver([](const std::string& strName) {
            platform::CHostAnswer answer;
            // The first part of the address is in the lowest byte: C0, A8, 01, 0A read from the
            // low end give 192, 168, 1, 10. Other names fail, which the test with "host.invalid"
            // relies on.
            if (strName == "voice.example") answer.entry.addresses = {0x0A01A8C0};  // 192.168.1.10
            else answer.nError = 11001;
            return answer;
        });
    }
    void TearDown() override {
        platform::SetHostResolver(m_prevResolver);
        SetVoiceAnswerWait(m_prevWait);
        SetVoiceProgramFolder(m_prevFolder);
        // An empty saved value stands for a variable that wasn't set, so it's removed rather than
        // set to an empty text.
        if (m_prevRuntime.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", m_prevRuntime.c_str(), 1);
        ActorProgramRows::TearDown();
    }
    void Record(const std::string& str) {
        // The endpoint's handler may run on another thread than the test, and both add to the same
        // list.
        std::lock_guard lock(m_mutex);
        m_calls.push_back(str);
    }
    Lines Calls() {
        std::lock_guard lock(m_mutex);
        // Hands the list over and empties it in one step, so a second check sees only the calls
        // made since the first.
        return std::exchange(m_calls, {});
    }
    // A stub voice program that writes its arguments, one a line, beside itself.
    void InstallStub() {
        const fs::path stub = m_program.Path() / platform::kVoiceProgramName;
        // The arguments go to a temporary name first and are then renamed. WaitForArgs looks only
        // for the final name and so can't read a half-written file.
        WriteAll(stub, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
        fs::permissions(stub, fs::perms::owner_all);
    }
    std::string WaitForArgs() {
        const fs::path args = m_program.Path() / "args";
        // Waits for up to 500 times 10 ms, about 5 seconds, because the program runs as a process
        // of its own. If the file doesn't come, the empty text makes the comparison fail.
        for (int n = 0; n < 500 && !fs::exists(args); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadAll(args);
    }

    std::optional<testsupport::CTempFolder> m_runtime;
    testsupport::CTempFolder m_program{"voiceprogram"};
    std::string m_prevRuntime;
    fs::path m_prevFolder;
    std::chrono::milliseconds m_prevWait{};
    platform::HostResolver m_prevResolver;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    std::mutex m_mutex;
    Lines m_calls;
};

TEST_F(VoiceContactRows, TheRunningVoiceProgramTakesTheContact) {
    // One listener that never answers, one of another program, and the voice program.
    platform::CMessageEndpoint silent(platform::VoiceEndpointFolder(), "a-silent",
                                      [](const platform::ProcessMessage&) {
                                          std::this_thread::sleep_for(std::chrono::seconds(1));
                                          return platform::EndpointAnswer{};
                                      });
    platform::CMessageEndpoint other(platform::VoiceEndpointFolder(), "b-other",
                                     [](const platform::ProcessMessage&) {
                                         return platform::EndpointAnswer{1, {}};
                                     });
    platform::CMessageEndpoint voice(
        platform::VoiceEndpointFolder(), "c-voice", [this](const platform::ProcessMessage& msg) {
            // The probe is answered but not recorded, so the expected lists hold only the contact
            // message. The identifying value is what sets this listener apart from "b-other",
            // which answers 1.
            if (msg.nMessage == platform::kVoiceProbeMessage)
                return platform::EndpointAnswer{platform::kVoiceIdentifyingValue, {}};
            Record("voice " + std::to_string(msg.nMessage) + " " + msg.strText);
            return platform::EndpointAnswer{1, {}};
        });
    ASSERT_EQ(voice.State(), platform::CMessageEndpoint::EState::eListening);
    EXPECT_EQ(Sysfunc("VoiceContact", {S("192.168.1.5"), S("Test User")}).Word(), 1u);
    // The sound is suspended before the contact goes out and isn't resumed afterwards, since the
    // voice program has taken over.
    EXPECT_EQ(Calls(), (Lines{"suspend", "voice " + std::to_string(platform::kVoiceContactMessage) +
                                             " 192.168.1.5 Test User"}));
    // An INT is the address as the actor functions give it; a host name resolves.
    EXPECT_EQ(Sysfunc("VoiceContact", {I(0x0501A8C0), CPoly::Symbol(Symbols.Add("Ann"))}).Word(), 1u);
    EXPECT_EQ(Calls()[1], "voice " + std::to_string(platform::kVoiceContactMessage) +
                              " 192.168.1.5 Ann");
    EXPECT_EQ(Sysfunc("VoiceContact", {S("voice.example"), S("Bo")}).Word(), 1u);
    EXPECT_EQ(Calls()[1], "voice " + std::to_string(platform::kVoiceContactMessage) +
                              " 192.168.1.10 Bo");
}

TEST_F(VoiceContactRows, WithoutAListenerTheProgramStartsWithTwoArguments) {
    InstallStub();
    EXPECT_EQ(Sysfunc("VoiceContact", {S("host.invalid"), S("Test User")}).Word(), 1u);
    EXPECT_EQ(WaitForArgs(), "255.255.255.255\nTest User\n");
    EXPECT_EQ(Calls(), (Lines{"suspend", "exit"}));
    // A user name is one argument, whatever it holds.
    fs::remove(m_program.Path() / "args");
    EXPECT_EQ(Sysfunc("VoiceContact", {S("10.0.0.1"), S("a; rm -rf x")}).Word(), 1u);
    EXPECT_EQ(WaitForArgs(), "10.0.0.1\na; rm -rf x\n");
}

TEST_F(VoiceContactRows, NoProgramResumesTheSound) {
    EXPECT_EQ(Sysfunc("VoiceContact", {S("10.0.0.1"), S("Test User")}).Word(), 0u);
    // The suspend has to be taken back when no program could be started, or the sound would stay
    // off. After a successful start it's "exit" instead.
    EXPECT_EQ(Calls(), (Lines{"suspend", "resume"}));
    const std::string strProgram = (m_program.Path() / platform::kVoiceProgramName).string();
    EXPECT_TRUE(sysfunctest::Reported(m_boxes, strProgram)) << testing::PrintToString(m_boxes);
    // Another type is reported and gives the address of nobody.
    InstallStub();
    EXPECT_EQ(Sysfunc("VoiceContact", {kTrue, S("U")}).Word(), 1u);
    EXPECT_EQ(WaitForArgs(), "255.255.255.255\nU\n");
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "for sysfunc 'VoiceContact' has type BOOL"));
}

// ---- the ACTOR describer ----

TEST_F(ActorProgramRows, ActorValuesDescribeThemselves) {
    PtrDescribeFn fnDescribe = FindPtrDescriber(kAtomActor);
    ASSERT_NE(fnDescribe, nullptr);
    char text[256];
    // A null pointer with the ACTOR atom is described by the bare word, apart from the "(invalid)"
    // given below to an actor that is gone.
    ASSERT_EQ(fnDescribe(CPoly::Pointer(0, kAtomActor), kAtomActor, text, sizeof text), 1);
    EXPECT_STREQ(text, "Actor");

    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->SetTemplate(Symbols.Add("Bob"), actorworldtest::PoseTemplate(2, "TPL"));
    pActor->m_pDesc = CActorDesc::New();
    std::strcpy(pActor->m_pDesc->m_szOutfit, "RED");
    // The registry is handed the bare pointer, so the actor must be entered before a value is made
    // from it and taken out before it's destroyed.
    RegisterLiveActor(pActor.get(), EActorHolder::Puppet, 0);
    CPoly value;
    ASSERT_TRUE(ActorsPort()->ActorValue(pActor.get(), value));
    ASSERT_EQ(fnDescribe(value, kAtomActor, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), "Actor '" + pActor->GetQualifiedName() + "' (TPL, RED)");
    // A tiny buffer ends with the formatter's overflow ending.
    char tiny[12];
    fnDescribe(value, kAtomActor, tiny, sizeof tiny);
    // The text is cut to fit: 12 bytes hold 11 characters and the terminating zero, and the last
    // two characters are the overflow ending.
    EXPECT_EQ(std::string(tiny).substr(std::strlen(tiny) - 2), ">\n");
    EXPECT_EQ(std::strlen(tiny), sizeof tiny - 1);

    UnregisterLiveActor(pActor.get());
    pActor.reset();
    // The value still carries the old pointer, but the actor behind it is destroyed. The describer
    // has to find that out from the registry, without reading the object.
    ASSERT_EQ(fnDescribe(value, kAtomActor, text, sizeof text), 1);
    EXPECT_STREQ(text, "Actor (invalid)");
    EXPECT_STREQ(value.PtrText(), "Actor (invalid)");
}

}  // namespace
