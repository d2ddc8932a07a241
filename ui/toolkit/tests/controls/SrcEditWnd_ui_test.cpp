// The source editor's window over a real store: the template of both packs, the styled text
// with CR LF, tabs and 1252 letters, selections counted in characters, Insert, the length
// limit, the resize layout, the console reached from a script thread, and an editor opened by
// a compile error.
#include "ui/toolkit/controls/SrcEditWnd_ui.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "platform/process/HandleTable.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SrcEdit.h"
#include "script/sysfuncs/shell/SrcEditConsole.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

// Line 1 holds a letter that is two bytes in the control, line 2 a tab.
constexpr const char* kStore =
    "FUNCTION Umlaut()\n\tRETURN \"\xE4\"\n"
    "FUNCTION Five()\nRETURN 5\n"
    "FUNCTION Args(a)\nRETURN a\n";

// The real windows, with message boxes answered by the test.
class CWindowsWithBoxes : public CToolkitWindowsPort {
public:
    // Must be set before the first box comes up, since calling an empty std::function throws
    // std::bad_function_call. The value it returns goes back as the button the user chose.
    std::function<int(const std::string&)> m_fnBox;
    int MessageBox(const std::string& strText, const std::string&, uint32_t) override {
        return m_fnBox(strText);
    }
};

// Each test starts with a store loaded from kStore, the windows port with scripted boxes and no
// open editor. Message boxes and application reports both end up in m_boxes, so an empty list
// means that neither was raised.
class SrcEditWnd : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        SrcEditReset();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        auto pWindows = std::make_shared<CWindowsWithBoxes>();
        pWindows->m_fnBox = [this](const std::string& strText) {
            m_boxes.push_back(strText);
            return IDOK;
        };
        CScopedPort<IToolkitPort>::Installer fnInstall = &InstallToolkitPort;
        m_windows.emplace(fnInstall, std::move(pWindows));
        InstallSrcEditWindow();
        // The old hook is kept, since this one captures the fixture and must not outlive it.
        m_prevReport =
            SetAppReportHook([this](const std::string&, const std::string& strText) {
                m_boxes.push_back(strText);
            });
        RegPutProductString("Settings", "EditTROLM", "1");
        Load(kStore);
        SrcEditIdle();  // the first-idle restore: nothing was open
    }
    // Undoes SetUp from the inside out: the editors close first, while the windows port and the
    // resource pack they were made with are still in place.
    void TearDown() override {
        SrcEditReset();
        SetAppReportHook(std::move(m_prevReport));
        m_windows.reset();
        platform::UnloadResourcePack();
        // Runs what the test and the steps above left on the main queue, so that no task is
        // carried into the next test.
        platform::MainQueue().RunPending();
        CBaseFolderScriptTest::TearDown();
    }

    // An editor on the stored FUNCTION, and its window.
    CSrcEditWnd& OpenOn(const char* pszName) {
        // Open takes no name and finds the function to show in this setting, so the write has to
        // come first.
        RegPutProductString("Selections", "SourceFunction", pszName);
        CSrcEditDlg* pEditor = CSrcEditDlg::Open();
        EXPECT_NE(pEditor, nullptr);
        m_pEditor = pEditor;
        return Wnd(*pEditor);
    }
    static CSrcEditWnd& Wnd(CSrcEditDlg& editor) {
        // The view gives out a handle number, and the table turns it back into the window object
        // of class kSrcEditWindowClass. The reference is good only as long as the editor is open.
        auto* pWnd = platform::HandleTable()
                         .Get<CSrcEditWnd>(editor.View().Window(), kSrcEditWindowClass)
                         .get();
        EXPECT_NE(pWnd, nullptr);
        return *pWnd;
    }
    static std::string Raw(wxStyledTextCtrl* pText) {
        // The control holds UTF-8, so the 1252 letter E4 comes back as the two bytes C3 A4. The
        // length is taken from the buffer, so a zero byte inside the text would not cut it short.
        const wxCharBuffer buf = pText->GetTextRaw();
        return std::string(buf.data(), buf.length());
    }
    static std::string LabelOf(wxWindow& wnd, int nId) {
        return static_cast<wxStaticText*>(wnd.FindWindow(nId))->GetLabelText().utf8_string();
    }

    CSrcEditDlg* m_pEditor = nullptr;
    std::vector<std::string> m_boxes;
    // As a member it spans SetUp, the test and TearDown, and so covers the settings written in
    // SetUp and OpenOn.
    testsupport::CRegistryScope m_registry;

private:
    std::optional<CScopedPort<IToolkitPort>> m_windows;
    AppReportHook m_prevReport;
};

TEST_F(SrcEditWnd, TemplateOfBothPacksCarriesEveryControl) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        CSrcEditWnd& wnd = OpenOn("Five");
        EXPECT_NE(dynamic_cast<wxStyledTextCtrl*>(wnd.FindWindow(kSrcEditText)), nullptr);
        for (int nId : {kSrcEditName, kSrcEditClass})
            EXPECT_NE(dynamic_cast<wxComboBox*>(wnd.FindWindow(nId)), nullptr) << nId;
        for (int nId : {kSrcEditKindFunction, kSrcEditKindClass, kSrcEditKindMethod,
                        kSrcEditKindPosture, kSrcEditKindTemplate})
            EXPECT_NE(dynamic_cast<wxRadioButton*>(wnd.FindWindow(nId)), nullptr) << nId;
        EXPECT_TRUE(static_cast<wxRadioButton*>(wnd.FindWindow(kSrcEditKindFunction))->GetValue());
        EXPECT_FALSE(wnd.FindWindow(kSrcEditClass)->IsEnabled());
        EXPECT_EQ(wnd.GetTitle().utf8_string(), "Q7 Five");
        EXPECT_EQ(wnd.GetParent(), nullptr) << "an editor has no owner";
        EXPECT_TRUE(wnd.IsShown());
        EXPECT_FALSE(wnd.IsModal());
        EXPECT_EQ(static_cast<wxComboBox*>(wnd.FindWindow(kSrcEditName))->GetStringSelection(),
                  "Five");
        // Closes the editor, so that the next pack builds its own window from its own template.
        SrcEditReset();
    }
}

TEST_F(SrcEditWnd, TemplateWithoutAControlOpensNoEditor) {
    // A pack of the base folder whose template 156 lacks the position label.
    std::string strXml = *platform::ResourceDataOrEnglish("DIALOG", "156");
    size_t nAt = strXml.find("name=\"1075\"");
    ASSERT_NE(nAt, std::string::npos);
    // 11 is the length of name="1075" with its quotes. The control stays in the template under
    // another name, so only the lookup of 1075 fails.
    strXml.replace(nAt, 11, "name=\"label\"");
    m_folder.Write("res/en/strings.txt", "1017\tENGLISH\n");
    // Written under the test's base folder, where the reload below finds it; strXml was read
    // earlier, from the pack that SetUp loaded.
    m_folder.Write("res/en/bin/DIALOG/156", strXml);
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    EXPECT_EQ(CSrcEditDlg::Open(), nullptr);
    EXPECT_EQ(CSrcEditDlg::Count(), 0u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("dialog template 156 lacks control 1075"), std::string::npos)
        << m_boxes[0];
}

TEST_F(SrcEditWnd, TextGoesIntoTheControlAndBackIntoTheStoreByteForByte) {
    CSrcEditWnd& wnd = OpenOn("Umlaut");
    // The store gives the LF of kStore back as CR LF, while the letter is still the single byte
    // E4.
    const std::string strStored = "FUNCTION Umlaut()\r\n\tRETURN \"\xE4\"\r\n";
    EXPECT_EQ(Raw(wnd.Text()), "FUNCTION Umlaut()\r\n\tRETURN \"\xC3\xA4\"\r\n");
    EXPECT_FALSE(wnd.Text()->GetModify());
    EXPECT_EQ(m_pEditor->View().Text(), strStored);
    // A line typed at the end ends with CR LF, as the stored ones do.
    wnd.Text()->DocumentEnd();
    wnd.Text()->AddText(wxString::FromUTF8("\t// \xC3\xA4"));
    wnd.Text()->NewLine();
    EXPECT_TRUE(m_pEditor->View().Modified());
    m_pEditor->Command(kSrcEditCompile);
    EXPECT_TRUE(m_boxes.empty());
    {
        // The lock is held as long as pText is used and given back at the end of the block, before
        // Call runs the script.
        sysfunctest::CSourceLockGuard lock(SourceLock());
        const char* pText = TheAkasha()->RetrieveSource(kSourceFunction, "Umlaut", nullptr);
        ASSERT_NE(pText, nullptr);
        EXPECT_EQ(std::string(pText), strStored + "\t// \xE4\r\n");
    }
    EXPECT_FALSE(wnd.Text()->GetModify()) << "stored: the save point moves";
    EXPECT_EQ(Call("Umlaut"), "\xE4");
}

TEST_F(SrcEditWnd, SelectionsAndCaretCountCharactersAndCrLfAsTwo) {
    CSrcEditWnd& wnd = OpenOn("Umlaut");
    wnd.Text()->SetTextRaw("L\xC3\xA4\r\n\tx\r\nline 3\r\nL4\r\n");
    // Lines count from 1. With -1 for both ends the whole line is selected without its CR LF,
    // characters 8 up to 14. The text .msg shows as msg and a blank.
    m_pEditor->ShowMessageAtLine(3, ".msg", -1, -1);
    EXPECT_EQ(wnd.Text()->GetSelectedText().utf8_string(), "line 3");
    EXPECT_EQ(m_pEditor->View().Selection(), (std::pair<int, int>{8, 14}));
    EXPECT_EQ(LabelOf(wnd, kSrcEditConsole), "msg ");
    // A range of characters: "\xE4\r\n\t" is four of them.
    m_pEditor->ShowMessageAtLine(1, "x", 1, 5);
    EXPECT_EQ(wnd.Text()->GetSelectedText().utf8_string(), "\xC3\xA4\r\n\t");
    // The caret after the leading tab of line 2 stands in column 5.
    m_pEditor->View().SetSelection(5, 5);
    CSrcEditDlg::SetConsole(nullptr);
    m_pEditor->UpdateStatus();
    EXPECT_EQ(LabelOf(wnd, kSrcEditPosition), "Ln 2, Col 5");
    EXPECT_EQ(LabelOf(wnd, kSrcEditMark), "*");
    // Beyond the end is the end.
    m_pEditor->View().SetSelection(0, 1000);
    EXPECT_EQ(wnd.Text()->GetSelectionEnd(), wnd.Text()->GetLength());
}

// Answers every file dialog with Cancel instead of showing it, noting what it offers.
class CCancelFileDialogs : public wxModalDialogHook {
public:
    CCancelFileDialogs() { Register(); }
    ~CCancelFileDialogs() override { Unregister(); }
    // Enter fills this by position, so the order of the three flags must match there; a swap would
    // still compile.
    struct CShown {
        std::string strWildcard, strName;
        bool bSave, bOverwritePrompt, bMustExist;
    };
    std::vector<CShown> m_shown;

protected:
    int Enter(wxDialog* pDialog) override {
        auto* p = dynamic_cast<wxFileDialog*>(pDialog);
        // wxID_NONE lets a dialog that is not a file dialog run as usual; another value ends it
        // unseen, with that value as its result.
        if (!p) return wxID_NONE;
        m_shown.push_back({p->GetWildcard().utf8_string(), p->GetFilename().utf8_string(),
                           p->HasFlag(wxFD_SAVE), p->HasFlag(wxFD_OVERWRITE_PROMPT),
                           p->HasFlag(wxFD_FILE_MUST_EXIST)});
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(SrcEditWnd, FileDialogsAskBeforeOverwritingOrTakeOnlyExistingFiles) {
    CSrcEditWnd& wnd = OpenOn("Five");
    CCancelFileDialogs dialogs;
    // Save comes first and import second, which fixes their places in m_shown. The click goes to
    // the button's own handler and, being a command event, climbs from there to the window.
    for (int nId : {kSrcEditSaveFile, kSrcEditImport}) {
        wxCommandEvent click(wxEVT_BUTTON, nId);
        wnd.FindWindow(nId)->GetEventHandler()->ProcessEvent(click);
    }
    ASSERT_EQ(dialogs.m_shown.size(), 2u);
    const std::string strFilter = "Universe Files (*.UNI)|*.UNI;*.uni|All Files (*.*)|*.*";
    EXPECT_EQ(dialogs.m_shown[0].strWildcard, strFilter);
    EXPECT_EQ(dialogs.m_shown[0].strName, "Five.UNI");
    EXPECT_TRUE(dialogs.m_shown[0].bSave);
    EXPECT_TRUE(dialogs.m_shown[0].bOverwritePrompt);
    EXPECT_EQ(dialogs.m_shown[1].strWildcard, strFilter);
    EXPECT_FALSE(dialogs.m_shown[1].bSave);
    EXPECT_TRUE(dialogs.m_shown[1].bMustExist);
}

TEST_F(SrcEditWnd, InsertTogglesOvertypeWhereverTheFocusIs) {
    CSrcEditWnd& wnd = OpenOn("Five");
    // With the focus on a button the text control would not get the key itself, so the window has
    // to handle it.
    wnd.FindWindow(kSrcEditCompile)->SetFocus();
    EXPECT_FALSE(wnd.Text()->GetOvertype());
    for (bool bExpect : {true, false}) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_INSERT;
        key.SetEventObject(&wnd);
        wnd.GetEventHandler()->ProcessEvent(key);
        EXPECT_EQ(wnd.Text()->GetOvertype(), bExpect);
    }
}

TEST_F(SrcEditWnd, InsertionsBeyondTheLimitAreCut) {
    CSrcEditWnd& wnd = OpenOn("Five");
    wxStyledTextCtrl* pText = wnd.Text();
    // Two-byte letters, so that bytes and characters differ.
    std::string strFill;
    // Leaves room for exactly ten more characters, though the fill takes twice its count in bytes.
    for (int i = 0; i < kSrcEditTextLimit - 10; ++i) strFill += "\xC3\xA4";
    pText->SetTextRaw(strFill.c_str());
    EXPECT_EQ(pText->CountCharacters(0, pText->GetLength()), kSrcEditTextLimit - 10);
    pText->DocumentEnd();
    pText->ReplaceSelection(wxString(25, 'b'));   // as a paste puts it
    EXPECT_EQ(pText->CountCharacters(0, pText->GetLength()), kSrcEditTextLimit);
    // Of the 25 letters the first ten stay: the insertion is cut, not refused as a whole.
    EXPECT_EQ(Raw(pText).substr(strFill.size()), std::string(10, 'b'));
    pText->AddText("c");
    EXPECT_EQ(pText->CountCharacters(0, pText->GetLength()), kSrcEditTextLimit);
    // In 1252 each character is one byte, so here the size is the character count.
    EXPECT_EQ(m_pEditor->View().Text().size(), size_t(kSrcEditTextLimit));
}

TEST_F(SrcEditWnd, ResizeLaysOutTheBottomControlsAndTheText) {
    CSrcEditWnd& wnd = OpenOn("Five");
    struct Case { int w, h; };
    for (auto [w, h] : std::initializer_list<Case>{{700, 500}, {520, 360}}) {
        SCOPED_TRACE(w);
        wnd.SetClientSize(w, h);
        wxSizeEvent size(wnd.GetSize(), wnd.GetId());
        size.SetEventObject(&wnd);
        wnd.GetEventHandler()->ProcessEvent(size);
        ASSERT_EQ(wnd.GetClientSize(), wxSize(w, h));
        EXPECT_EQ(wnd.FindWindow(kSrcEditFrame)->GetRect(), wxRect(2, h - 37, w - 3, 30));
        EXPECT_EQ(wnd.FindWindow(kSrcEditMark)->GetPosition(), wxPoint(4, h - 24));
        EXPECT_EQ(wnd.FindWindow(kSrcEditPosition)->GetPosition(), wxPoint(w - 130, h - 24));
        EXPECT_EQ(wnd.FindWindow(kSrcEditConsole)->GetPosition(), wxPoint(2, h - 50));
        // For 700 × 500 this is (0, 85, 699, 361): the text ends at 446, four pixels above the
        // console label at 450.
        EXPECT_EQ(wnd.Text()->GetRect(), wxRect(0, 85, w - 1, h - 139));
    }
}

TEST_F(SrcEditWnd, ConsoleTextFromAScriptThreadReachesTheWindow) {
    CSrcEditWnd& wnd = OpenOn("Five");
    // Makes this editor the one whose label shows the console text. The choice is static, so the
    // test takes it back at the end.
    CSrcEditDlg::SetConsole(m_pEditor);
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        SrcEditConsoleText("from ", false);
        SrcEditConsoleText("thread \xE4", true);
        bDone = true;
    });
    while (!bDone) platform::MainQueue().RunPending();
    // The loop above serves the main queue while the worker writes. With a join in its place
    // nobody would, and a call that waits for the main thread would never return.
    worker.join();
    EXPECT_EQ(LabelOf(wnd, kSrcEditConsole), "from thread \xC3\xA4");
    CSrcEditDlg::SetConsole(nullptr);
}

TEST_F(SrcEditWnd, ButtonsCompileRunAndCallAndACompileErrorOpensTheLine) {
    CSrcEditWnd& wnd = OpenOn("Five");
    // Imitates a click without the pointer: the event starts at the button and climbs to the
    // window.
    auto press = [&wnd](int nId) {
        wxCommandEvent click(wxEVT_BUTTON, nId);
        click.SetEventObject(wnd.FindWindow(nId));
        wnd.FindWindow(nId)->GetEventHandler()->ProcessEvent(click);
    };
    press(kSrcEditCall);
    EXPECT_EQ(LabelOf(wnd, kSrcEditConsole), "5");
    // RUN of a FUNCTION with arguments refuses.
    static_cast<wxComboBox*>(wnd.FindWindow(kSrcEditName))->SetStringSelection("Args");
    // SetStringSelection sends no event, so the choice has to be announced by hand before the
    // editor moves to Args.
    wxCommandEvent choose(wxEVT_COMBOBOX, kSrcEditName);
    wnd.FindWindow(kSrcEditName)->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(m_pEditor->EntityName(), "Args");
    press(kSrcEditRun);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "No RUN for FUNCTION with arguments\nJust try CALL");
    // A compile error of line 2 asks for an editor, served at idle time.
    wnd.Text()->SetTextRaw("FUNCTION Args(a)\r\nRETURN (\r\n");
    press(kSrcEditCompile);
    // Compiling leaves a request behind, and the idle step carries it out. The count stays 1,
    // since the editor already open on Args is used again.
    SrcEditIdle();
    EXPECT_EQ(CSrcEditDlg::Count(), 1u);
    // Counted from 0, so 1 is the second line, where the bracket is left open.
    EXPECT_EQ(wnd.Text()->GetCurrentLine(), 1);
    EXPECT_FALSE(LabelOf(wnd, kSrcEditConsole).empty());
    // OK closes the editor and its window.
    press(wxID_OK);
    EXPECT_EQ(CSrcEditDlg::Count(), 0u);
}

}  // namespace
