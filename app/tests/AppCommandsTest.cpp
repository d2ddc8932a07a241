// The application's own commands and utilities: the shadow-map converter's pixels and files, the
// dominant axis and the free file name; then the commands through the shell port on the real
// start-up, past the main frame and the document, in a room of three cameras.
#include "app/AppCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/PartLook.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/testing/PoseFixture.h"
#include "app/Startup.h"
#include "app/TessarandDoc.h"
#include "app/frame/FrameSound.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "base/image/Dib.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/UIFuncTypes.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "media/SoundFX.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "script/compiler/CompilerOptions.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/Agency.h"
#include "spaces/vhcall/VhCall.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

// A 24-bit picture whose pixels are grey levels, row by row from the bottom.
DIBHandle GreyPicture(int32_t nWidth, int32_t nHeight, const std::vector<int>& levels) {
    // The caller owns the returned handle. levels must hold nWidth * nHeight entries of 0 to 255:
    // there is no check on its size, and a greater value loses its high bits in the cast to a
    // byte.
    DIBHandle h = DIBCreate(nWidth, nHeight, 24);
    uint8_t* pBits = DIBBits(h.Lock());
    // levels is packed, but the bitmap's rows are padded, so source and target need different
    // indexes. At width 3 the second row begins at levels[3] and at byte 12 of the bits, not at
    // byte 9.
    const uint64_t nRow = DIBRowBytes(nWidth, 24);
    for (int32_t y = 0; y < nHeight; ++y)
        for (int32_t x = 0; x < nWidth; ++x) {
            const uint8_t v = uint8_t(levels[size_t(y * nWidth + x)]);
            Put24(pBits + y * nRow + x * 3, v, v, v);
        }
    return h;
}

// Puts recorders in place of the message box and the file chooser, so the converter and the
// commands run without windows. A test sets m_source and m_target as the user's answers, then
// reads the questions from m_asked and the box texts from m_boxes.
class AppConvertersTest : public ::testing::Test {
protected:
    AppConvertersTest() {
        // Keeps the text alone, without caption and flags, and answers 1 to whatever the box asks.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          m_boxes.push_back(strText);
                          return 1;
                      });
        // The setter hands back the chooser it replaces. That one is kept for the destructor,
        // because this lambda holds the fixture's address and must not stay installed once the
        // fixture is gone.
        m_previous = SetAppFileChooser([this](const CAppFileRequest& request) {
            // Folder and name are joined with bars although the filter has bars of its own. A
            // filter ending in two bars, followed by an empty folder and an empty name, therefore
            // ends the record in four bars.
            m_asked.push_back((request.bOpen ? "open " : "save ") + request.strTitle + "|" +
                              request.strFilter + "|" + request.strFolder + "|" + request.strName);
            return request.bOpen ? m_source : m_target;
        });
    }
    // The destructor's body runs before the members go, so m_previous is still whole when it is
    // moved back.
    ~AppConvertersTest() override { SetAppFileChooser(std::move(m_previous)); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"shadowmap"};
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    AppFileChooser m_previous;
    // Both begin without a value, which the dialogs report as a cancel until a test sets a path.
    std::optional<std::string> m_source, m_target;
    std::vector<std::string> m_asked, m_boxes;
};

TEST_F(AppConvertersTest, ShadesOfTheAverage) {
    struct Case {
        int r, g, b, nShade;
    };
    // The cases fit a third of the average, rounded down, with 63 as the ceiling. 200, 0, 0
    // averages 66 and gives 22; 127 and 128 both give 42; 255 would give 85 and is held at 63.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{127, 127, 127, 42}, Case{128, 128, 128, 42},
                          Case{255, 255, 255, 63}, Case{30, 60, 90, 20}, Case{200, 0, 0, 22},
                          Case{125, 125, 125, 41}})
        EXPECT_EQ(ShadowMapShade(c.r, c.g, c.b), c.nShade) << c.r << " " << c.g << " " << c.b;
}

// Three pixels a row: the 24-bit rows take 12 bytes, the 8-bit ones 4; each row keeps its own.
TEST_F(AppConvertersTest, RowsArePaddedToFourBytes) {
    // The levels fill the bottom row first: 0, 127, 255 there, and 255, 128, 0 in the row above
    // it.
    DIBHandle hSource = GreyPicture(3, 2, {0, 127, 255, 255, 128, 0});
    // Begins at a value that is not success, so the 0 expected below must have been written by the
    // converter.
    int nError = -1;
    DIBHandle hOut = ConvertShadowMap(hSource, nError);
    ASSERT_TRUE(hOut);
    EXPECT_EQ(nError, 0);
    EXPECT_EQ(DIBBitCount(hOut.Lock()), 8);
    EXPECT_EQ(DIBWidth(hOut.Lock()), 3);
    EXPECT_EQ(DIBHeight(hOut.Lock()), 2);
    const uint8_t* p = DIBBits(hOut.Lock());
    // Reads both 8-bit rows with their padding: 0, 42, 63 and a zero byte, then 63, 42, 0 and a
    // zero byte. Rows that ran together would put the second row's 63 at index 3.
    EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{0, 42, 63, 0, 63, 42, 0, 0}));

    DIBHandle hEight = DIBCreate(3, 2, 8);
    // Failure is an empty handle, with the number of the string to show the user in nError.
    EXPECT_FALSE(ConvertShadowMap(hEight, nError));
    EXPECT_EQ(nError, kStrNotTrueColour);
}

// The chosen picture is converted and saved where the second dialog says; both folders are kept.
TEST_F(AppConvertersTest, TheConversionWritesTheChosenTarget) {
    // The source lies one folder below the target, so the two remembered folders differ and a
    // mix-up of their registry names would show.
    const std::filesystem::path source = m_folder.Path() / "raw" / "wall.bmp";
    std::filesystem::create_directories(source.parent_path());
    ASSERT_NE(DIBSave(GreyPicture(2, 1, {255, 0}), source.string().c_str()), 0);
    const std::filesystem::path target = m_folder.Path() / "WALL.BMP";
    m_source = source.string();
    m_target = target.string();
    // A folder is stored for the save dialog alone. The open dialog must therefore come up with an
    // empty folder, and the save dialog with this one until the chosen target replaces it.
    RegPutString("Directories", "ShadowMap", "/maps/");

    EXPECT_TRUE(RunShadowMapConversion());
    const std::string strFilter = "Bitmap files (*.BMP)|*.BMP|All Files (*.*)|*.*||";
    // The save dialog's suggestion is the source's name with the extension put in capitals:
    // wall.bmp is offered as wall.BMP.
    EXPECT_EQ(m_asked, (std::vector<std::string>{
                           "open Select File to Convert into a ShadowMap|" + strFilter + "||",
                           "save Save ShadowMap As...|" + strFilter + "|/maps/|wall.BMP"}));
    // The folders are kept with a trailing slash, which parent_path() leaves off; hence the slash
    // added here.
    EXPECT_EQ(RegGetString("Directories", "ShadowMapRaw"), source.parent_path().string() + "/");
    EXPECT_EQ(RegGetString("Directories", "ShadowMap"), m_folder.Path().string() + "/");
    DIBHandle hSaved = DIBLoad(target.string().c_str(), false);
    ASSERT_TRUE(hSaved);
    EXPECT_EQ(DIBBitCount(hSaved.Lock()), 8);
    // The one row holds the levels 255 and 0, so its bytes are the brightest shade, 63, and then
    // 0.
    EXPECT_EQ(DIBBits(hSaved.Lock())[0], 63);
    EXPECT_EQ(DIBBits(hSaved.Lock())[1], 0);
    EXPECT_TRUE(m_boxes.empty());
}

// A picture of another depth and a file that is not a picture are refused with their strings;
// the save dialog still follows and nothing is written. Cancelling the first dialog asks nothing
// more.
TEST_F(AppConvertersTest, RefusedSourcesWriteNothing) {
    const std::filesystem::path eight = m_folder.Path() / "eight.bmp";
    ASSERT_NE(DIBSave(DIBCreate(4, 4, 8), eight.string().c_str()), 0);
    // The text has the two signature letters of a bitmap file but no valid header after them, so
    // the signature alone must not be enough to accept it.
    const std::filesystem::path junk = m_folder.Write("junk.bmp", "BM not really");
    const std::filesystem::path target = m_folder.Path() / "OUT.BMP";
    m_target = target.string();
    for (const auto& [source, nString] : {std::pair{eight, kStrNotTrueColour},
                                          std::pair{junk, kStrCannotRead}}) {
        m_source = source.string();
        // Both records are emptied on each pass, since the counts below are those of one
        // conversion.
        m_asked.clear();
        m_boxes.clear();
        EXPECT_FALSE(RunShadowMapConversion());
        EXPECT_EQ(m_asked.size(), 2u) << "the save dialog still shows";
        ASSERT_EQ(m_boxes.size(), 1u) << nString;
        // The string's text is not fixed here, but it must name the whole path of the refused
        // file.
        EXPECT_NE(m_boxes[0].find(source.string()), std::string::npos) << m_boxes[0];
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    // Without a source the open dialog is cancelled. m_target still has its path, so a count of
    // one shows that the save dialog was left out, not that it was cancelled too.
    m_source.reset();
    m_asked.clear();
    EXPECT_FALSE(RunShadowMapConversion());
    EXPECT_EQ(m_asked.size(), 1u);
}

// The outfit command compiles the one file named, or every "*.TXT" file of a folder named with
// a trailing backslash: no folders, no hidden names, no links. Each file names an unknown
// template, so the compiler's box tells which files it read.
TEST_F(AppConvertersTest, OutfitDescriptionsOfAFolderOrAFile) {
    // The typed names are relative and are looked up below this folder. The setting is shared by
    // the process, so the test sets it back to empty at its end.
    platform::SetBaseFolder(m_folder.Path());
    toolkittest::CScriptedRunnerScope dialogs;
    // The compiler shows its boxes over the main view.
    const uintptr_t nWindow = MainViewWindow.exchange(1);
    // Each file's template takes the first character of the file's name: Noa, Nob, "No." for
    // .c.TXT and Noe. Only Noa and Nob may turn up later, so the extension must match whatever its
    // case, while hidden files and other extensions are passed over.
    for (const char* psz : {"a.TXT", "b.txt", ".c.TXT", "e.doc"})
        m_folder.Write(std::string("outfits/") + psz, std::string("TEMPLATE No") + psz[0] + "\n");
    // The folder's own name fits the pattern, so a scan that looked at names alone would try to
    // read it as a file.
    m_folder.Write("outfits/d.TXT/inner.TXT", "TEMPLATE Nod\n");
    m_folder.Write("elsewhere/f.TXT", "TEMPLATE Nof\n");
    // The link points at a readable file with a fitting name. Nof would appear among the boxes if
    // the scan followed links.
    std::filesystem::create_symlink(m_folder.Path() / "elsewhere" / "f.TXT",
                                    m_folder.Path() / "outfits" / "f.TXT");
    // Takes the three characters after the first bracket of each box text, which is why the
    // template names all have three letters. It also empties m_boxes, so each call reports what
    // was shown since the one before.
    auto Boxes = [this] {
        std::vector<std::string> templates;
        for (const std::string& strBox : m_boxes)
            templates.push_back(strBox.substr(strBox.find('(') + 1, 3));
        m_boxes.clear();
        return templates;
    };
    using toolkittest::CDlgStep;
    dialogs->AddScript({CDlgStep::Type(kIdEntryEdit, "outfits\\"), CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(AppOnCommand(kCmdOutfits));
    ASSERT_EQ(dialogs->RunCount(), 1u);
    EXPECT_EQ(dialogs->LastRun().m_nTemplate, 218);
    // The state after the dialog's start is taken before the scripted typing, so it shows the name
    // offered to the user and not the "outfits\" typed afterwards.
    EXPECT_EQ(dialogs->LastRun().m_afterInit.Control(kIdEntryEdit).m_strText, "OUTFIT.TXT");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Noa", "Nob"}));

    // The file in d.TXT, left out by the folder scan above, is compiled when its own path is
    // given.
    dialogs->AddScript({CDlgStep::Type(kIdEntryEdit, "outfits/d.TXT/inner.TXT"), CDlgStep::Press(kIdOK)});
    AppOnCommand(kCmdOutfits);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Nod"}));
    dialogs->AddScript({CDlgStep::Press(kIdCancel)});
    AppOnCommand(kCmdOutfits);
    EXPECT_TRUE(m_boxes.empty());

    // Names that leave the program folder open nothing.
    for (const std::string& strName : {std::string("../x/OUTFIT.TXT"),
                                       (m_folder.Path().parent_path() / "OUTFIT.TXT").string()}) {
        // The two names try both ways out of the folder, a step up with ".." and an absolute path.
        // The result 0 goes with a single box that repeats the name as given.
        EXPECT_EQ(CompileOutfitDescriptions(strName), 0);
        ASSERT_EQ(m_boxes.size(), 1u) << strName;
        EXPECT_NE(m_boxes[0].find(strName), std::string::npos) << m_boxes[0];
        m_boxes.clear();
    }
    MainViewWindow = nWindow;
    platform::SetBaseFolder({});
}

// The actor import asks for the package's name and refuses one outside the program folder.
TEST_F(AppConvertersTest, ActorImportAsksForAGuardedName) {
    platform::SetBaseFolder(m_folder.Path());
    toolkittest::CScriptedRunnerScope dialogs;
    using toolkittest::CDlgStep;
    dialogs->AddScript({CDlgStep::Type(kIdEntryEdit, "../secret.pkg"), CDlgStep::Press(kIdOK)});
    // True says that the application knows the command, not that the import worked; this one is
    // refused and still returns true.
    ASSERT_TRUE(AppOnCommand(kCmdActorImport));
    // One dialog run means that the name is checked before the import puts a question of its own.
    ASSERT_EQ(dialogs->RunCount(), 1u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "The actor package \"../secret.pkg\" cannot be opened.");
    platform::SetBaseFolder({});
}

// The export dialog's file must lie in the program folder and may not be a program file.
TEST_F(AppConvertersTest, ActorExportKeepsToWritablePaths) {
    platform::SetBaseFolder(m_folder.Path());
    basetest::CPortFake<basetest::CShellPortFake> shell;
    // Each name breaks one rule: the first leaves the program folder, the second stays inside it
    // but has a program's extension.
    for (const char* pszFile : {"../out.pkg", "tool.exe"}) {
        shell.Set(&basetest::CShellPortFake::m_fnActorExportDlg, [pszFile] {
            return std::optional<CActorExportChoice>(
                CActorExportChoice{"Dummy", "", pszFile, true, true});
        });
        ASSERT_TRUE(AppOnCommand(kCmdActorExport));
        ASSERT_EQ(m_boxes.size(), 1u) << pszFile;
        // Both refusals give the same sentence, so the user learns which file was refused but not
        // by which rule.
        EXPECT_EQ(m_boxes[0], std::string("The file '") + pszFile + "' cannot be opened.");
        m_boxes.clear();
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path().parent_path() / "out.pkg"));
    // An empty choice is the dialog's cancel, which must end the command without a box.
    shell.Set(&basetest::CShellPortFake::m_fnActorExportDlg,
              [] { return std::optional<CActorExportChoice>(); });
    ASSERT_TRUE(AppOnCommand(kCmdActorExport));
    EXPECT_TRUE(m_boxes.empty()) << "cancelled";

    // The copy-class command runs the windows' dialog.
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    ASSERT_TRUE(AppOnCommand(kCmdCopyClass));
    EXPECT_EQ(windows->m_rec.TakeCalls(), std::vector<std::string>{"CopyClassDlg"});
    platform::SetBaseFolder({});
}

// The actor choice re-creates the own actor from what was chosen; a cancel changes nothing.
TEST_F(AppConvertersTest, TheActorChoiceRecreatesTheOwnActor) {
    basetest::CPortFake<basetest::CActorsPortFake> actors;
    std::vector<std::string> made;
    // The dialog's fake below gives template and outfit; this one records what the command passes
    // on to make the actor.
    actors.Set(&basetest::CActorsPortFake::m_fnOwnerSetActorDesc,
               [&made](const std::string& strTemplate, const std::string& strOutfit,
                       const std::string& strSoul) {
                   made.push_back(strTemplate + "|" + strOutfit + "|" + strSoul);
                   return true;
               });
    actors.Set(&basetest::CActorsPortFake::m_fnActorChoiceDlg,
               [](const std::string&, const std::string&) {
                   return std::optional<std::pair<std::string, std::string>>({"MARK", "Blue"});
               });
    ASSERT_TRUE(AppOnCommand(kCmdChooseActor));
    // Nothing follows the last bar: the dialog yields no third value, and the command passes an
    // empty string for it.
    EXPECT_EQ(made, std::vector<std::string>{"MARK|Blue|"});
    actors.Set(&basetest::CActorsPortFake::m_fnActorChoiceDlg,
               [](const std::string&, const std::string&) {
                   return std::optional<std::pair<std::string, std::string>>();
               });
    ASSERT_TRUE(AppOnCommand(kCmdChooseActor));
    // The count stays at the one from the first choice, so the cancel never reached the call that
    // makes the actor.
    EXPECT_EQ(made.size(), 1u);
}

TEST(AppUtilities, UniqueFileNameNumbersTakenNames) {
    testsupport::CTempFolder folder{"unique"};
    const std::string strFolder = folder.Path().string();
    // UniqueFileName only picks a name and does not reserve it. Writing the file here is what
    // makes the name taken for the next call.
    auto Take = [&](const std::string& strName) {
        auto path = UniqueFileName(strName, ".JPG", strFolder);
        if (path) folder.Write(std::filesystem::path(*path).filename().string(), "x");
        return path ? std::filesystem::path(*path).filename().string() : std::string("<none>");
    };
    // The blank and the signs are dropped, letters and digits stay. No file is made, so the next
    // line still gets the same name.
    EXPECT_EQ(UniqueFileName("Hall #1!", ".JPG", strFolder), strFolder + "/Hall1.JPG");
    EXPECT_EQ(Take("Hall #1!"), "Hall1.JPG");
    // This is "Hall1" with the three-digit number 000 behind it, not the number 1000; the next
    // free one is 001.
    EXPECT_EQ(Take("Hall #1!"), "Hall1000.JPG");
    EXPECT_EQ(Take("Hall #1!"), "Hall1001.JPG");
    // No character survives the cleaning, so there is no name to number and the result is empty,
    // as for an empty name below.
    EXPECT_EQ(Take("!!"), "<none>");
    EXPECT_EQ(UniqueFileName("", ".JPG", strFolder), std::nullopt);

    const std::string strLong(70, 'a');
    EXPECT_EQ(Take(strLong), std::string(64, 'a') + ".JPG");
    // The name is already at the limit of 64 characters, so the number takes the place of the last
    // three: 61 letters and 000. A short name such as Hall1 just grows by three.
    EXPECT_EQ(Take(strLong), std::string(61, 'a') + "000.JPG") << "characters 62 to 64 replaced";
    // Every number taken: none.
    for (int n = 0; n < 1000; ++n) {
        char sz[16];
        // Takes the names Full000.JPG to Full999.JPG, in the three-digit form the function itself
        // uses.
        std::snprintf(sz, sizeof sz, "Full%03d.JPG", n);
        folder.Write(sz, "x");
    }
    // The unnumbered name is tried first, so it must be taken as well; otherwise the call would
    // return Full.JPG.
    folder.Write("Full.JPG", "x");
    EXPECT_EQ(Take("Full"), "<none>");
}

// A room of three cameras.
constexpr const char* kCameraRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\n"
    "MATERIAL Stone PALIDX 7\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL A2, B2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Stone NOSMAP\n"
    "CAMERA 100, 150, 300 100, 150, 200 SEES R1\n"
    "CAMERA 20, 150, 200 100, 150, 200 SEES R1\n"
    "CAMERA 180, 150, 200 100, 150, 200 SEES R1\n";

// Counts the requests to close, so a test can see when the close command reaches the window
// without the window going away.
class CClosingWindow : public CIdleFrameWindow {
public:
    void RequestClose() override { ++m_nCloses; }
    int m_nCloses = 0;
};

// Runs the application's real start, then stores and builds the room "Box", so that commands have
// a scene to act on. The frame and the document are members and stand before SetUp begins.
class AppCommandsStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
        const std::filesystem::path description = m_folder.Write("box.rd", kCameraRoom);
        CRoom room;
        std::string strName;
        ASSERT_TRUE(room.LoadDescription(description.string(), nullptr, 1, strName, kRoomMaxName,
                                         nullptr));
        // The room is stored under its name first, because BuildRoom is given no more than that
        // name.
        ASSERT_TRUE(TheAgency()->StoreRoom("Box", room, {}));
        ASSERT_EQ(TheScene()->BuildRoom("Box"), 1);
    }
    // The test framework calls this after a failed assertion as well, so the application is ended
    // before the next test starts it again.
    void TearDown() override {
        AppExit();
        ReleaseStartHooks();
    }
    // Asks the shell for a command's menu state as an update of the menu would. 0 is enabled
    // without a tick, 0x8 is a tick.
    uint32_t Probe(uint32_t nCmd) {
        CCmdUIProbe probe;
        ShellPort()->UpdateCommand(nCmd, probe);
        return probe.Flags();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"appcommands"};
    // Must be declared before m_frame, which takes a reference to it. Members go in reverse order,
    // so the window also outlives the frame.
    CClosingWindow m_window;
    CMainFrame m_frame{m_window};
    CTessarandDoc m_doc;
};

TEST_F(AppCommandsStart, CamerasAndTheGroundSquare) {
    CScene& scene = *TheScene();
    ASSERT_EQ(scene.Room()->m_nCameras, 3);
    EXPECT_EQ(Probe(kCmdNextCamera), 0u) << "enabled with three cameras";
    // Only the lowest flag is looked at, since the tick before the camera is set is not part of
    // this test.
    EXPECT_EQ(Probe(kCmdStageMode) & 0x1u, 0u);
    scene.m_bRoomCamera = true;
    scene.m_nCameraKind = kStageRoomCamera;
    // Starts at the last of the three cameras, so the first command has to wrap from 2 to 0 and
    // the second steps on to 1.
    scene.SetCamera(2, true, false);
    ASSERT_EQ(scene.m_nCurCamera, 2);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdNextCamera));
    EXPECT_EQ(scene.m_nCurCamera, 0) << "after the last the first";
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdNextCamera));
    EXPECT_EQ(scene.m_nCurCamera, 1);
    EXPECT_EQ(Probe(kCmdStageMode), 0x8u) << "ticked in stage mode";

    const int32_t nBefore = scene.PolyCount(kForeBuffer);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdGroundSquare));
    // A fatal check, because the polygon read next lies at the old count as its index and exists
    // only if one was added.
    ASSERT_EQ(scene.PolyCount(kForeBuffer), nBefore + 1);
    const ScenePolygon& poly = scene.Polygons(kForeBuffer)[nBefore];
    EXPECT_EQ(poly.nVertices, 4);
    // A square of 10,000 units a side at height 0, centred on the origin. The order of the corners
    // is checked too.
    const float afCorners[4][3] = {
        {-5000, 0, -5000}, {5000, 0, -5000}, {5000, 0, 5000}, {-5000, 0, 5000}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(poly.afPoints[i][k], afCorners[i][k]) << i << k;
    EXPECT_EQ(poly.nTexOrColor, 240);
    EXPECT_EQ(poly.nBrightness, 31);
    EXPECT_EQ(poly.nTransparency, 100);
    EXPECT_EQ(poly.nFlags, 0);
}

TEST_F(AppCommandsStart, SwitchesAndTheirTicks) {
    // The starting state is not fixed by the test, so all that follows is stated against it. Two
    // runs of the switch bring it back.
    const bool bSounds = SoundFXEnabled();
    // As a script's menu command.
    const std::string strMenu = "UIExecMenuCmd(32798)";
    CPoly result;
    ASSERT_TRUE(ExecString(strMenu.data(), uint32_t(strMenu.size()), result));
    EXPECT_EQ(SoundFXEnabled(), !bSounds);
    // The stored value is the new state: sounds that were on at the start are now "0" and have
    // lost their tick.
    EXPECT_EQ(RegGetString("Settings", "Sounds"), bSounds ? "0" : "1");
    EXPECT_EQ(Probe(kCmdSounds), bSounds ? 0u : 0x8u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSounds));
    EXPECT_EQ(RegGetString("Settings", "Sounds"), bSounds ? "1" : "0");

    const bool bSprites = SceneState().bSpriteAnimation;
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSpriteAnimation));
    EXPECT_EQ(SceneState().bSpriteAnimation, !bSprites);
    EXPECT_EQ(Probe(kCmdSpriteAnimation), bSprites ? 0u : 0x8u);
    // A second run undoes the switch, so later steps find the sprites as they were.
    ShellPort()->ExecCommand(kCmdSpriteAnimation);

    const bool bPhysics = UserSettings().m_bAnimPhysics;
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdPhysicsAnimation));
    EXPECT_EQ(UserSettings().m_bAnimPhysics, !bPhysics);
    // The default comes back because no such value was stored: this switch acts on the running
    // program and is not remembered.
    EXPECT_EQ(RegGetString("Settings", "AnimPhysics", "<none>"), "<none>") << "not written";
    ShellPort()->ExecCommand(kCmdPhysicsAnimation);

    ASSERT_EQ(VhSwitches().m_nGameMode.load(), 0);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdGameMode));
    // The shell's command is read back through the spaces port, which shows that both work on one
    // switch.
    EXPECT_TRUE(SpacesPort()->GameMode());
    EXPECT_EQ(Probe(kCmdGameMode), 0x8u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdGameMode));
    EXPECT_FALSE(SpacesPort()->GameMode());

    // The commands that do nothing are taken; one the application does not know is not.
    for (uint32_t nCmd : {32782u, 32810u, 32818u, 32845u, 32830u, kCmdTestReport, kCmdNextSpriteFrame})
        EXPECT_TRUE(ShellPort()->ExecCommand(nCmd)) << nCmd;
    EXPECT_EQ(Probe(32810), 0u) << "never ticked";
    // False hands the command back as not the application's own, which is different from the
    // do-nothing commands above that are taken.
    EXPECT_FALSE(AppOnCommand(32846)) << "the frame's command";

    // A room description's place is the shell's to look up.
    ShellPort()->RegisterPlace(Symbols.Add("Lobby"), "Box");
    // The place is found although the name is added a second time, so the same text must give the
    // same symbol.
    EXPECT_EQ(PlaceRoom(Symbols.Add("Lobby")), "Box");
    EXPECT_EQ(PlaceRoom(Symbols.Add("Nowhere")), "");
    // Empties the places, so the ones registered here do not reach other tests.
    ClearPlaces();
    EXPECT_FALSE(ShellPort()->ExecCommand(32999));

    // The close command is posted to the main frame, which asks as its close box does.
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdCloseMain));
    EXPECT_EQ(m_window.m_nCloses, 0) << "posted";
    // The posted request waits in the main queue and runs here; before this the count must still
    // be 0.
    platform::MainQueue().RunPending();
    EXPECT_EQ(m_window.m_nCloses, 1);
}

// A script's DebugPeek(101) reaches the options dialog through the shell; on OK the boxes take
// effect and the six switches and the compiler options are written.
TEST_F(AppCommandsStart, DebugPeekOpensTheMonitorOptions) {
    using toolkittest::CDlgStep;
    toolkittest::CScriptedRunnerScope dialogs;
    // Begins with bit 1 set, so the dialog must show one monitor box ticked and the script has
    // something to untick.
    SceneState().nMonitorFlags = 0x02;
    CompilerUserOptions = CompilerOptionBlock{2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    dialogs->AddScript({CDlgStep::Tick(1053), CDlgStep::Tick(1057, false), CDlgStep::Tick(1063),
                        CDlgStep::Tick(1144), CDlgStep::Tick(1123), CDlgStep::Type(101, "4"),
                        CDlgStep::Tick(1187), CDlgStep::Press(kIdOK)});
    const std::string strScript = "DebugPeek(101)";
    CPoly result;
    ASSERT_TRUE(ExecString(strScript.data(), uint32_t(strScript.size()), result));
    ASSERT_EQ(dialogs->RunCount(), 1u);
    // A copy, because more dialogs run below and LastRun() then stands for another one.
    const toolkittest::CDlgRun run = dialogs->LastRun();
    EXPECT_EQ(run.m_nTemplate, 263);
    EXPECT_TRUE(run.m_afterInit.Control(1057).m_bChecked) << "bit 1 shown";
    EXPECT_FALSE(run.m_afterInit.Control(1053).m_bChecked);
    EXPECT_EQ(run.m_afterInit.Control(101).m_strText, "2");
    EXPECT_EQ(run.m_nResult, kDlgOK);

    // Unticking 1057 clears the 0x02 from the start, and bits 0 and 6 are set: 0x01 + 0x40 = 0x41.
    // The texture monitor is not among these bits but is kept by the texture manager, checked
    // next.
    EXPECT_EQ(SceneState().nMonitorFlags, 0x41u);
    EXPECT_TRUE(TheTexMan()->m_bMonitor);
    EXPECT_EQ(CompilerUserOptions.Load(),
              (CompilerOptionBlock{4, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1}))
        << "option 12 stays";
    const char* apszNames[] = {"MonitorChunks", "MonitorSprites", "MonitorTextures",
                               "MonitorBBox",   "MonitorBBoxSP",  "MonitorPatMatch"};
    std::string strFlags;
    // The default "-" would stand in the string at the place of a name that was not written, so a
    // missing value cannot pass for a 0.
    for (const char* psz : apszNames) strFlags += RegGetString("Settings", psz, "-");
    EXPECT_EQ(strFlags, "101001");
    // Thirteen options of four bytes each make 52.
    uint8_t raw[52] = {};
    ASSERT_TRUE(RegGetBinary("Settings", "CompilerOptions", raw));
    const int32_t anExpected[13] = {4, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1};
    // The lowest byte comes first, so the 4 is stored as 4, 0, 0, 0. Putting the bytes together by
    // hand keeps the check independent of the machine's byte order.
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(raw[i * 4] | raw[i * 4 + 1] << 8 | raw[i * 4 + 2] << 16 | raw[i * 4 + 3] << 24,
                  anExpected[i])
            << i;

    // The outfit and import commands ask their names through the same path.
    dialogs->AddScript({CDlgStep::Press(kIdCancel)});
    // The scripts are queued before either command runs and are used up in order, one for each
    // dialog.
    dialogs->AddScript({CDlgStep::Press(kIdCancel)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdOutfits));
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdActorImport));
    // The count goes on from the options dialog: one run before, two here.
    ASSERT_EQ(dialogs->RunCount(), 3u);
    EXPECT_EQ(dialogs->Runs()[1].m_nTemplate, 218);
    EXPECT_EQ(dialogs->Runs()[2].m_nTemplate, 218);

    // Cancel changes nothing; DebugPeek(100) runs the empty command.
    CompilerUserOptions = CompilerOptionBlock{2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    // Unticks 1053, whose bit is set at this point, so that a cancel which still applied the boxes
    // would change the 0x41.
    dialogs->AddScript({CDlgStep::Tick(1053, false), CDlgStep::Press(kIdCancel)});
    ASSERT_TRUE(ExecString(strScript.data(), uint32_t(strScript.size()), result));
    EXPECT_EQ(SceneState().nMonitorFlags, 0x41u);
    // The block assigned above equals the defaults, so this also pins down what the defaults are.
    EXPECT_EQ(CompilerUserOptions.Load(), kUserOptionDefaults);
    const std::string strEmpty = "DebugPeek(100)";
    ASSERT_TRUE(ExecString(strEmpty.data(), uint32_t(strEmpty.size()), result));
    // Three runs before and the cancelled one make four, so DebugPeek(100) opened no dialog.
    EXPECT_EQ(dialogs->RunCount(), 4u);
    // The flags are cleared by hand, since the cancelled dialog left them at 0x41.
    SceneState().nMonitorFlags = 0;
}

// The agency and the sound folder in a base folder of the test's own: the package goes there
// and comes back from there.
class AppActorPackageStart : public AppCommandsStart {
protected:
    void SetUp() override {
        // The base folder has to be set before the start, which is when the agency takes its place
        // in it.
        platform::SetBaseFolder(m_base.Path());
        AppCommandsStart::SetUp();
        // The installation's sound folder; the frame's window starts the sounds, which find it.
        std::filesystem::create_directories(m_base.Path() / "SOUNDS");
        // Comes after the folder is made, because a start without it would find no sound folder.
        FrameStartSound();
    }
    void TearDown() override {
        // Undoes the set-up in reverse: the sounds first, then the application, and the base
        // folder last, while nothing uses it any more.
        SoundFXReset();
        AppCommandsStart::TearDown();
        platform::SetBaseFolder({});
    }
    // The agency's file of an item of the user's.
    static std::filesystem::path ItemFile(const std::string& strName, int32_t nKind) {
        return platform::HostPath(SpacesPort()->MakeItemPath(0, strName, nKind));
    }
    std::filesystem::path SoundFile(const std::string& strName) const {
        // The folder's text ends in its separator, so the file name is simply joined on.
        return platform::HostPath(GetSoundFolder() + strName);
    }

    testsupport::CTempFolder m_base{"actorpackage"};
};

// An actor exported by its command comes back whole through the import command once the agency
// and the sound folder have lost it: its outfit is listed again with the files it uses.
TEST_F(AppActorPackageStart, AnExportedActorIsImportedBack) {
    // With an empty folder the sound files below would be written to and looked for in the wrong
    // place.
    ASSERT_FALSE(GetSoundFolder().empty());
    // The outfit names a surface, a texture and a picture. The export has to follow these names to
    // know which files belong in the package.
    COutfitItem red;
    red.m_looks.resize(1);
    red.m_looks[0].SetSurface("cube");
    red.m_looks[0].SetTexture(0, "wood1");
    red.m_strPicture = "Portrait";
    ASSERT_EQ(SpacesPort()->StoreOutfit("Dummy", "Red", red), 1);
    // Kind 1 pictures, kind 2 surfaces; wood2 is the second frame of wood1.
    const std::vector<std::pair<std::string, int32_t>> items = {
        {"cube", 2}, {"wood1", 1}, {"wood2", 1}, {"Portrait", 1}};
    // Maps each file to the content it must have after the import, and serves for writing,
    // deleting and comparing.
    std::map<std::filesystem::path, std::string> files;
    // The empty content marks the file that StoreOutfit has already written; the loop below reads
    // it in and does not overwrite it.
    files[ItemFile(OutfitItemName("Dummy", "Red"), 9)] = "";
    // The contents are plain text, not real pictures or surfaces, such as "cube of kind 2". They
    // differ for each file, so files swapped on the way would show.
    for (const auto& [strName, nKind] : items)
        files[ItemFile(strName, nKind)] = strName + " of kind " + std::to_string(nKind);
    for (const char* psz : {"Dummy.WAV", "DummyRed.WAV"})
        files[SoundFile(psz)] = std::string("wave ") + psz;
    for (auto& [file, strContent] : files) {
        if (strContent.empty()) {
            ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
            std::ifstream in(file, std::ios::binary);
            strContent.assign(std::istreambuf_iterator<char>(in), {});
            continue;
        }
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the content is on
        // disk before the export reads it.
        std::ofstream(file, std::ios::binary) << strContent;
    }

    {
        // The export dialog is the windows' own: its answer stands in for the user's.
        basetest::CPortFake<basetest::CWindowsPortFake> windows;
        // The fake is set at the windows port and not at the shell port, so the command still runs
        // through the real shell. It ends with this block, and the import then works with the real
        // windows port and scripted dialogs.
        windows.Set(&basetest::CWindowsPortFake::m_fnActorExportDlg, [] {
            return std::optional<CActorExportChoice>(
                CActorExportChoice{"Dummy", "Red", "dummy.pkg", true, true});
        });
        ASSERT_TRUE(ShellPort()->ExecCommand(kCmdActorExport));
        EXPECT_EQ(windows->m_rec.TakeCalls(), std::vector<std::string>{"ActorExportDlg"});
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(m_base.Path() / "dummy.pkg"));

    for (const auto& [file, strContent] : files) std::filesystem::remove(file);
    // The outfit must be gone from the list once its file is, or finding it again after the import
    // would prove nothing.
    ASSERT_EQ(SpacesPort()->ListOutfits("Dummy", false), std::vector<std::string>{});

    using toolkittest::CDlgStep;
    toolkittest::CScriptedRunnerScope dialogs;
    // The package's name, the import's question, the scripts' question.
    dialogs->AddScript({CDlgStep::Type(kIdEntryEdit, "dummy.pkg"), CDlgStep::Press(kIdOK)});
    dialogs->AddScript({CDlgStep::Press(kDlgOK)});
    dialogs->AddScript({CDlgStep::Press(kDlgOK)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdActorImport));
    ASSERT_EQ(dialogs->RunCount(), 3u) << "no box after the questions";
    for (const toolkittest::CDlgRun& run : dialogs->Runs()) EXPECT_EQ(run.m_nResult, kDlgOK);

    // The outfit is listed, found and loaded into a fresh item, so the looks and the picture come
    // from the imported file and not from the item red.
    EXPECT_EQ(SpacesPort()->ListOutfits("Dummy", false), std::vector<std::string>{"Red"});
    const std::string strOutfit = SpacesPort()->FindItemPath(OutfitItemName("Dummy", "Red"), 9);
    COutfitItem outfit;
    ASSERT_EQ(LoadOutfitItem(strOutfit, outfit), 1);
    ASSERT_EQ(outfit.m_looks.size(), 1u);
    EXPECT_EQ(outfit.m_looks[0].Surface(), "cube");
    EXPECT_EQ(outfit.m_looks[0].Texture(0), "wood1");
    EXPECT_EQ(outfit.m_strPicture, "Portrait");
    // Compares all the files byte for byte, the outfit's own included, with the contents kept from
    // before the export.
    for (const auto& [file, strContent] : files) {
        std::ifstream in(file, std::ios::binary);
        EXPECT_TRUE(in) << file;
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), strContent) << file;
    }
}

// Two regions, the first seeing the second.
constexpr const char* kTwoRegions =
    "ROOM 2, Two\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX E, 800, 0, 0\nVERTEX F, 800, 0, 400\nVERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\n"
    "MATERIAL Stone PALIDX 7\n"
    "WALKAREA A, E, F, D\n"
    "REGION R1, A, B, C, D SEES R1, R2\n"
    "REGION R2, B, E, F, C SEES R2\n"
    "WALL A2, B2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Stone NOSMAP\n"
    "FLOOR B, E, F, C PAINT Stone NOSMAP\n";

// The test report reaches the log view through the shell: the heading, the owner's region and
// what it sees, then each puppet with its region and visibility.
TEST_F(AppCommandsStart, TheTestReportNamesRegionsAndPuppets) {
    const std::filesystem::path description = m_folder.Write("two.rd", kTwoRegions);
    CRoom room;
    std::string strName;
    ASSERT_TRUE(room.LoadDescription(description.string(), nullptr, 1, strName, kRoomMaxName,
                                     nullptr));
    ASSERT_TRUE(TheAgency()->StoreRoom("Two", room, {}));
    // Replaces the one-region room built by the fixture, because the report needs a region that
    // sees another.
    ASSERT_EQ(TheScene()->BuildRoom("Two"), 1);
    ASSERT_EQ(TheScene()->Room()->m_nRegions, 2);
    // The point lies within 0 to 400 on both ground axes, thus in R1, which the report calls
    // region 0 as it counts from 0. R1 sees itself and R2, but the line lists region 1 alone.
    EyeCamera().m_vEye = {200, 100, 200};

    // The shared pointer takes over the released actor. The test keeps its own hold on it, so it
    // can still change the puppet after the puppet has been added.
    std::shared_ptr<CActor> pPuppet(actorworldtest::PosedActor(2).release());
    // Region and visibility are set by hand, as the report prints both for the puppet.
    pPuppet->m_nRegion = 1;
    pPuppet->m_bVisible = 1;
    const int32_t nSlot = AddPuppetByAddr(0x0100007F, pPuppet);
    ASSERT_GE(nSlot, 0);
    std::vector<std::string> lines;
    // The log view's lines as a recording shell sees them.
    basetest::CPortFake<basetest::CShellPortFake> log;
    log.Set(&basetest::CShellPortFake::m_fnLogViewAddLines,
            [&lines](std::string_view text, int32_t nKind) {
                lines.push_back(std::string(text) + "|" + std::to_string(nKind));
                return true;
            });
    // Called directly, since the recording fake now stands in the shell port's place and the
    // command would not get through it.
    ASSERT_TRUE(AppOnCommand(kCmdTestReport));
    const std::string strPuppet = pPuppet->GetQualifiedName() + " in reg 1, vis|4";
    // The suffix 4 is the kind passed with the text; the report gives all its lines the same one.
    EXPECT_EQ(lines, (std::vector<std::string>{"==== Test ====|4", "Owner in reg 0, vis|4",
                                               "this reg sees 1|4", strPuppet}));
    pPuppet->m_bVisible = 0;
    // The lines are built anew on each call and carry no kind. The puppet comes last, so back() is
    // its line.
    EXPECT_EQ(TestReportLines().back(), pPuppet->GetQualifiedName() + " in reg 1, non-vis");
    // Frees the slot before the application ends, so the puppet does not stay behind for other
    // tests.
    DismissPuppet(nSlot);
}

}  // namespace
