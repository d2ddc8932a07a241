// The small dialogs and the transfer progress dialog on their templates of both packs with the
// shipped style, opened over a main window, looked at and closed as the user would.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/drag/DragDrop.h"
#include "net/xfer/XferJob.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "platform/threads/TaskQueue.h"
#include "spaces/Inventory.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/windows/dialogs/SmallDialogs.h"
#include "ui/windows/dialogs/XferProgress.h"
#include "ui/windows/dialogs/XferProgressDlg_ui.h"
#include "ui/windows/tests/WindowShots_ui.h"

namespace smalldlgui {

using windowstest::Grab;
using windowstest::Pump;

// Repaints the window, lets the event loop run and saves a picture under the test output folder.
// The picture is meant for a person to look at; the test itself only checks that it could be
// saved. A Pump whose condition stays false simply runs for the whole time given.
void Shoot(wxWindow* pWindow, const std::string& strName) {
    pWindow->Refresh();
    pWindow->Update();
    // The controls draw themselves once the toolkit has shown them.
    Pump([] { return false; }, std::chrono::milliseconds(300));
    const std::filesystem::path folder = std::filesystem::path(TESS_TEST_OUTPUT) / "dialogs";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(Grab(pWindow).SaveFile((folder / (strName + ".png")).string(), wxBITMAP_TYPE_PNG));
}

// Every control of the template inside the client area, nothing cut.
void LookAt(CModalDlgWnd& dlg, const std::string& strName) {
    wxWindow* pClient = dlg.Client();
    // A failed ASSERT leaves only this helper. The caller goes on to press its button, so the
    // dialog is still closed.
    ASSERT_NE(pClient, nullptr);
    toolkittest::ExpectNothingCut(pClient, true, true);
    Shoot(&dlg, strName);
}

// Fixture for the dialogs as real windows over a main frame. DoModal blocks in its own event loop
// here, so a test first registers a handler with WhenDialogShown; the handler inspects the dialog
// and must also end it. The guard timer covers a dialog that stays open.
class SmallDialogsUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        // The style is loaded after the spaces have started and before any window is made.
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(900, 700));
        m_pFrame->Show();
        wxTheApp->SetTopWindow(m_pFrame);
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        // Stopped first, so that the guard cannot fire while the windows are being taken down.
        m_guard.Stop();
        // The application must not keep a pointer to a frame that is about to go.
        wxTheApp->SetTopWindow(nullptr);
        // Destroy only schedules the deletion of a top-level window. The short Pump after it lets
        // the event loop carry that out before the spaces stop.
        m_pFrame->Destroy();
        Pump([] { return false; }, std::chrono::milliseconds(50));
        spacestest::StopSpacesOnShippedStyle();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
    wxFrame* m_pFrame = nullptr;
    wxTimer m_guard;
};

TEST_F(SmallDialogsUi, EachSmallDialogShowsItsTemplateAndClosesInBothPacks) {
    m_base.Write(kSoulListFile, "Base\r\nFoo\n");
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        // Loaded before any dialog of this pass is built, since the dialogs take their templates
        // and texts from the pack.
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        const std::string strLang = pszLang;
        // Each pack's seven dialogs get the guard's time anew.
        m_guard.StartOnce(8000);

        // Registered before DoModal, because the call does not return until this handler has
        // pressed a button. The template id says which dialog the handler is for.
        toolkittest::WhenDialogShown(kAddressSelTemplate, [&](CModalDlgWnd& dlg) {
            auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kAddressListId));
            ASSERT_NE(pList, nullptr);
            EXPECT_EQ(pList->GetCount(), 2u);
            EXPECT_EQ(pList->GetSelection(), 0);
            LookAt(dlg, "address-" + strLang);
            toolkittest::ClickButton(dlg, wxID_OK);
        });
        CAddressSelDlg address({0x0200000Au, 0x0401A8C0u});
        EXPECT_EQ(address.DoModal(), kDlgOK);
        EXPECT_EQ(address.m_strChosen, "10.0.0.2");

        toolkittest::WhenDialogShown(kSoulSelTemplate, [&](CModalDlgWnd& dlg) {
            auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kSoulListId));
            ASSERT_NE(pList, nullptr);
            EXPECT_EQ(pList->GetCount(), 2u);
            EXPECT_EQ(pList->GetPosition().x, 4);
            // GetRight is the last column inside the rectangle, so one is added to compare it with
            // a width. A list from 4 to 199 fills a client area 200 wide up to its right edge.
            EXPECT_EQ(pList->GetRect().GetRight() + 1, dlg.Client()->GetClientSize().x);
            LookAt(dlg, "soul-" + strLang);
            pList->SetSelection(0);
            // SetSelection sends no event, so the double click is built by hand with its source
            // and index and passed to the list's handler. It ends the dialog, which is why no
            // button is pressed here.
            wxCommandEvent click(wxEVT_LISTBOX_DCLICK, pList->GetId());
            click.SetEventObject(pList);
            click.SetInt(0);
            pList->GetEventHandler()->ProcessEvent(click);
        });
        CSoulSelDlg soul;
        EXPECT_EQ(soul.DoModal(), kDlgOK);
        EXPECT_EQ(soul.m_strSoul, "SoulBase");

        toolkittest::WhenDialogShown(kNewPictureTemplate, [&](CModalDlgWnd& dlg) {
            // Both sizes start at 128. Nothing is changed before OK, so the same text must arrive
            // in the dialog's two fields below.
            for (int nId : {kPictureWidthId, kPictureHeightId}) {
                auto* pCombo = dynamic_cast<wxComboBox*>(dlg.FindWindow(nId));
                ASSERT_NE(pCombo, nullptr);
                EXPECT_EQ(pCombo->GetValue(), "128");
            }
            EXPECT_EQ(dlg.Skin().m_strCaption, "A new picture");
            LookAt(dlg, "new-picture-" + strLang);
            toolkittest::ClickButton(dlg, wxID_OK);
        });
        CNewPictureDlg picture;
        picture.m_strCaption = "A new picture";
        picture.m_strName = "Picture";
        EXPECT_EQ(picture.DoModal(), kDlgOK);
        EXPECT_EQ(picture.m_strWidth, "128");
        EXPECT_EQ(picture.m_strHeight, "128");
        EXPECT_EQ(picture.m_strName, "Picture");

        toolkittest::WhenDialogShown(kActorExportTemplate, [&](CModalDlgWnd& dlg) {
            EXPECT_TRUE(dlg.IsChecked(kExportRedistributeId));
            EXPECT_TRUE(dlg.IsChecked(kExportSoundsId));
            LookAt(dlg, "actor-export-" + strLang);
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        CActorExportDlg exportDlg;
        EXPECT_EQ(exportDlg.DoModal(), kDlgCancel);

        toolkittest::WhenDialogShown(kWarningTemplate, [&](CModalDlgWnd& dlg) {
            EXPECT_FALSE(dlg.FindWindow(wxID_OK)->IsEnabled()) << "no link: only Cancel closes it";
            EXPECT_EQ(dlg.Text(kWarningTextId), "The package Cups is missing.");
            LookAt(dlg, "warning-" + strLang);
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        CWarningDlg warning;
        warning.m_strMessage = "The package Cups is missing.";
        // Not a web address, so the dialog treats it like a missing link and keeps OK disabled.
        warning.m_strLink = "javascript:x";
        EXPECT_EQ(warning.DoModal(), kDlgCancel);

        toolkittest::WhenDialogShown(kCopyClassTemplate, [&](CModalDlgWnd& dlg) {
            EXPECT_NE(dynamic_cast<wxComboBox*>(dlg.FindWindow(kCopySourceId)), nullptr);
            LookAt(dlg, "copy-class-" + strLang);
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        CCopyClassDlg copy;
        EXPECT_EQ(copy.DoModal(), kDlgCancel);

        toolkittest::WhenDialogShown(kFileOfferTemplate, [&](CModalDlgWnd& dlg) {
            EXPECT_EQ(dlg.Text(kOfferDescriptionId), "photo.jpg");
            EXPECT_EQ(dlg.PictureTimer(), 1234);
            // Compared with the loaded pack's own string, so the same check holds for both
            // languages.
            EXPECT_EQ(dlg.Skin().m_strCaption,
                      platform::ResourceString(kStrFileOfferCaption).value_or("?"));
            LookAt(dlg, "file-offer-" + strLang);
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        CFileOfferDlg offer;
        // The file does not have to exist: the description shown is just the last part of the
        // path.
        offer.m_strPath = "/any/folder/photo.jpg";
        EXPECT_EQ(offer.DoModal(), kDlgCancel);
    }
}

// The question for a thing dragged out where no window took it: Cancel leaves the thing, OK
// puts its file into the inventory through the spaces' port.
TEST_F(SmallDialogsUi, TheDropActionDialogPutsTheThingIntoTheInventoryOnOK) {
    const std::filesystem::path house = m_base.Path() / "house";
    std::filesystem::create_directories(house);
    { std::ofstream(house / "crate.txt", std::ios::binary) << "a crate"; }
    // Bound before the thing is made from a file of this folder, and unbound again at the end of
    // the test.
    BindSpaceFolder(house.string());
    CThingFindData find;
    // Fills the find data from the file on disk, so crate.txt must have been written and closed by
    // now.
    ASSERT_TRUE(FindDataOfPath((house / "crate.txt").string(), find));
    CThing thing(3, find, 0);
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        // The inventory's default folder is the pack's.
        InitInventory();
        const std::filesystem::path kept = std::filesystem::path(InventoryFolder()) / "crate.txt";
        // Removes a copy left by an earlier pass or run, or the check after Cancel would find it.
        // Removing a file that is not there is no error.
        std::filesystem::remove(kept);
        m_guard.StartOnce(8000);
        // Cancel has to come first: once OK has put the file into the inventory, the check that
        // Cancel leaves nothing there could no longer hold.
        for (const int nButton : {wxID_CANCEL, wxID_OK}) {
            // Capturing by reference works because DoModal returns within the same pass, while
            // nButton is still alive.
            toolkittest::WhenDialogShown(kDropActionTemplate, [&](CModalDlgWnd& dlg) {
                if (nButton == wxID_CANCEL) LookAt(dlg, std::string("drop-action-") + pszLang);
                toolkittest::ClickButton(dlg, nButton);
            });
            CDropActionDlg dlg(&thing);
            EXPECT_EQ(dlg.DoModal(), nButton == wxID_OK ? kDlgOK : kDlgCancel);
            EXPECT_EQ(std::filesystem::exists(kept), nButton == wxID_OK);
        }
        // The content is compared too, as an empty file of the right name would pass the check for
        // existence.
        std::ifstream in(kept, std::ios::binary);
        std::stringstream copied;
        copied << in.rdbuf();
        EXPECT_EQ(copied.str(), "a crate");
        // Ends this pack's inventory, so that the next pass starts one with the folder of its own
        // pack.
        ExitInventory();
    }
    BindSpaceFolder("");
}

TEST_F(SmallDialogsUi, TheProgressDialogFollowsItsJobAndCancelKeepsItOpen) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        XferJob* pJob = NewXferJob();
        // The test holds this one reference and gives it back at the very end. The dialog keeps a
        // plain pointer to the job, so the job has to outlive it.
        pJob->m_nRefs = 1;
        pJob->m_strPeerNick = "Ann";
        pJob->m_strFile = "photo.jpg";
        pJob->m_nTotal = 1000;
        pJob->m_nDone = 250;
        // The pace gives 1 / 0.5 = 2.0 KB/s and the 3725 seconds below give 01:02:05; both are
        // looked for in the status text later.
        pJob->m_dPace = 0.5;
        pJob->m_nSecondsLeft = 3725;
        int nClosed = 0;
        std::shared_ptr<IXferProgressWindow> pWindow =
            OpenXferProgressDlg(kXferKindUser | kXferKindIn, pJob, m_pFrame, [&] { ++nClosed; });
        ASSERT_NE(pWindow, nullptr);
        CXferProgressDlg* pDlg = XferProgressDlgOf(pWindow);
        ASSERT_NE(pDlg, nullptr);
        // The dialog is modeless, so opening it returns at once and the test has to run the event
        // loop until the window is on screen.
        Pump([&] { return pDlg->IsShownOnScreen(); });
        Pump([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(pJob->HasProgressWindow());
        auto* pBar = dynamic_cast<wxGauge*>(pDlg->FindWindow(kXferBarId));
        ASSERT_NE(pBar, nullptr);
        // The gauge takes the job's amounts as they are, without turning them into percent.
        EXPECT_EQ(pBar->GetRange(), 1000);
        EXPECT_EQ(pBar->GetValue(), 250);
        // Reads a control's text as UTF-8. A missing control gives "?", which fails the comparison
        // instead of dereferencing null.
        auto text = [&](int nId) {
            wxWindow* p = pDlg->FindWindow(nId);
            return p ? p->GetLabel().utf8_string() : std::string("?");
        };
        EXPECT_EQ(text(kXferPeerId), "Ann");
        EXPECT_EQ(text(kXferFileId), "photo.jpg");
        // The pack's text is in the ANSI code page and has to be converted before it can be
        // compared with the label, which matters for letters outside ASCII.
        EXPECT_EQ(text(kXferHeadingId),
                  wxString::FromUTF8(platform::AnsiToUtf8(
                                         platform::ResourceString(kStrXferHeadingIn).value_or("?")))
                      .utf8_string());
        // The worker's refresh goes through the main queue.
        pJob->m_nDone = 500;
        // The main thread waits in join and runs no events meanwhile, so the call may only queue
        // the refresh; if it waited for the window, this would hang. The bar moves once the Pump
        // below serves the queue.
        std::thread([pJob] { pJob->CallProgressWindow(); }).join();
        Pump([&] { return pBar->GetValue() == 500; });
        EXPECT_EQ(pBar->GetValue(), 500);
        EXPECT_NE(text(kXferStatusId).find("2.0 KB/s"), std::string::npos);
        EXPECT_NE(text(kXferStatusId).find("01:02:05"), std::string::npos);
        toolkittest::ExpectNothingCut(pDlg->Client(), true, true);
        Shoot(pDlg, std::string("progress-") + pszLang);

        // Cancel only marks the job as cancelled. The window stays until it is closed through its
        // handle below.
        toolkittest::ClickButton(*pDlg, wxID_CANCEL);
        Pump([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(pJob->m_nState.load(), kXferCancelled);
        EXPECT_TRUE(pDlg->IsShown()) << "Cancel keeps the dialog";
        EXPECT_EQ(pDlg->OnIgnored(), 1);

        pWindow->BringToFront();
        pWindow->Close();
        // Checked without a Pump in between: Close runs the callback and separates job and dialog
        // before it returns.
        EXPECT_EQ(nClosed, 1);
        EXPECT_FALSE(pJob->HasProgressWindow());
        pWindow->Close();
        EXPECT_EQ(nClosed, 1) << "the closed-call runs once";
        Pump([] { return false; }, std::chrono::milliseconds(50));
        // The window is deleted by the event loop, after Close has returned. The handle outlives
        // it and from then on yields null.
        EXPECT_EQ(XferProgressDlgOf(pWindow), nullptr);
        ReleaseXferJob(pJob);
    }
}

// Takes the job away from an open dialog: Refresh returns 1 with the job and 0 afterwards, so a
// late refresh does no harm.
TEST_F(SmallDialogsUi, AProgressDialogWithoutAJobRefreshesNothing) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    XferJob* pJob = NewXferJob();
    pJob->m_nRefs = 1;
    int nClosed = 0;
    std::shared_ptr<IXferProgressWindow> pWindow =
        OpenXferProgressDlg(kXferKindHttp, pJob, m_pFrame, [&] { ++nClosed; });
    CXferProgressDlg* pDlg = XferProgressDlgOf(pWindow);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->Refresh(), 1);
    // Detach runs the closed-call at once but leaves the window standing, so pDlg can still be
    // used on the next lines.
    pDlg->Detach();
    EXPECT_EQ(nClosed, 1);
    EXPECT_EQ(pDlg->Refresh(), 0) << "no job";
    // The close box detaches and goes.
    pDlg->Close();
    Pump([&] { return XferProgressDlgOf(pWindow) == nullptr; });
    EXPECT_EQ(XferProgressDlgOf(pWindow), nullptr);
    // The dialog was already detached, so closing the window must not run the closed-call a second
    // time.
    EXPECT_EQ(nClosed, 1);
    // Released only after the window is gone.
    ReleaseXferJob(pJob);
}

}  // namespace smalldlgui
