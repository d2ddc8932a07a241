/*
 * Shows an actor's card or a question in a tool frame: talk cards are modeless, the others run in
 * an event loop of their own. InstallInfoCardWindows sets hooks that make, refresh and destroy
 * cards, and g_pCurrent names the current card, against which the hooks check a window pointer
 * before use. Buttons, timers and the close box reach the CInfoCard through Command, CloseBox or
 * the animation tick, and Apply carries out the outcomes of its OnCommand and OnClose. CreateCard
 * must succeed before a card is shown or run, and the work of Teardown is done once for a card.
 */
#include "actors/world/ui/InfoCardWnd_ui.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <stdexcept>
#include <utility>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/WhisperDlg.h"
#include "base/errors/LogFile.h"
#include "base/image/Dib_ui.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinChildWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

CInfoCardWnd* g_pCurrent = nullptr;

constexpr int32_t kBubblePointer = 20;
constexpr int32_t kBubbleHalfWidth = 5;
constexpr int32_t kBubbleCorner = 10;
constexpr int32_t kQuestionFontHeight = 200;

// Each byte becomes the character of the same value, so the conversion depends on no locale;
// Command goes the other way with To8BitData. The text ends at the first null byte.
wxString Text8(const std::string& str) { return wxString::From8BitData(str.c_str()); }

// A string missing from the resources gives an empty label, not a failure.
std::string Res(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

wxRect Rect(const CCardRect& rc) { return wxRect(rc.l, rc.t, rc.Width(), rc.Height()); }

wxColour Colour(EStyleColor n) { return StyleWxColour(StyleColor(n)); }

// Breaks the text at blanks so that no line is wider than the width (a longer word stays whole).
wxString WordWrapped(wxDC& dc, const wxString& text, int nWidth) {
    // The null escape character turns escaping off in wxSplit, so a backslash stays plain text.
    // With a width of 100, words 40 wide and blanks 10 wide, two words take 90 and stay together;
    // the third would make 140 and starts the next line.
    wxString out, line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString candidate = line.empty() ? word : line + " " + word;
        // The test for an empty line keeps a first word that is too wide from leaving a blank line
        // above it.
        if (!line.empty() && dc.GetTextExtent(candidate).x > nWidth) {
            out += line + "\n";
            line = word;
        } else {
            line = candidate;
        }
    }
    return out + line;
}

}  // namespace

CInfoCardWnd::CInfoCardWnd(const CInfoCard& card) : m_card(card) {}

// Teardown runs here too for a card that is deleted without Destroy, as DiscardCard does when
// there is no window. The portrait is freed only now, because a window can still get a paint
// between Destroy and its deletion.
CInfoCardWnd::~CInfoCardWnd() {
    Teardown();
    DIBFree(m_portrait);
}

bool CInfoCardWnd::Destroy() {
    Teardown();
    return wxFrame::Destroy();
}

void CInfoCardWnd::Teardown() {
    if (m_bDestroyed) return;
    // Set before the work below, so that a call that comes back in while the talk is being ended,
    // or the later one from the destructor, returns at once.
    m_bDestroyed = true;
    m_animTimer.Stop();
    m_confirmTimer.Stop();
    // The live actor's eyes were moved for the portrait: the room shows them as they are.
    ScenePort()->Render(1);
    // The talk index is read only now, so it is the one last given through m_fnSetTalkSlot.
    if (m_card.Kind() == ECardKind::Talk)
        if (CActor* pActor = m_card.Actor()) pActor->EndTalk(m_card.TalkIndex());
    // A newer card may already be the current one, and an older card that goes must not clear it.
    if (g_pCurrent == this) g_pCurrent = nullptr;
    // A modal card torn down from outside must also end its loop, or RunModal would go on waiting.
    // Without an end code it counts as closed.
    if (m_pLoop) m_pLoop->Exit(m_endCode.value_or(kCardEndClosed));
}

CInfoCardWnd* CInfoCardWnd::Current() { return g_pCurrent; }

// Makes the portrait bitmap, the frame, the skin and the controls, in that order, then starts the
// timers. On false the caller still owns the object and gives it to DiscardCard, which copes with
// a frame that was never made.
bool CInfoCardWnd::CreateCard(wxWindow* pParent) {
    m_portrait = DIBCreate(kPortraitWidth, kPortraitHeight, 16);
    if (!DIBHolds(m_portrait)) return false;
    CActor* pActor = m_card.Actor();
    // A card with no actor, such as a question, starts with an empty title.
    const std::string strTitle = pActor ? pActor->GetQualifiedName() : std::string();
    if (!wxFrame::Create(pParent, wxID_ANY, Text8(strTitle), wxPoint(kCardX, kCardY),
                         wxSize(kCardWidth, m_card.Height()),
                         wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX |
                             wxCLOSE_BOX | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW))
        return false;
    // Set only once the frame exists, so that a card that failed before this never becomes the
    // current one.
    g_pCurrent = this;
    SetMinSize(wxSize(kCardMinWidth, kCardMinHeight));
    if (m_card.SizeLimited()) SetMaxSize(wxSize(kCardWidth, kCardTallHeight));
    m_pSkin = new CSkinChildWnd(this, wxID_ANY);
    m_pSkin->SetLabel(Text8(strTitle));
    m_pClient = new wxWindow(m_pSkin->Client(), wxID_ANY);
    // wxAutoBufferedPaintDC in Paint needs this style, set before the first paint.
    m_pClient->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pSkin->Client()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        m_pClient->SetSize(m_pSkin->Client()->GetClientSize());
        Relayout();
        event.Skip();
    });
    m_pClient->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
    m_pClient->Bind(wxEVT_LEFT_DOWN, &CInfoCardWnd::OnPortraitClick, this);
    // The event is not skipped, so the default handler does not destroy the frame: the card's
    // outcome decides whether it goes.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseBox(); });
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        // Alt shortcuts of expressions and interactions go to the 3-D view first.
        if (event.AltDown() && ShellPort()->HandleAltKey(uint32_t(event.GetKeyCode()), 0)) return;
        // A key the view did not take goes on to the control that has the focus.
        event.Skip();
    });
    MakeControls();
    // The skin swaps plain buttons for its own: the map names the ones now in place.
    m_pSkin->SkinControls();
    // Must follow SkinControls: Control would otherwise hand out pointers to buttons that have
    // been replaced, and Relayout would place those. The ids stay the same, so each entry is
    // looked up by its id.
    for (auto& [nId, pControl] : m_controls) pControl = m_pClient->FindWindow(nId);
    m_animTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnAnimTick(); });
    m_confirmTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnConfirmTimer(); });
    RefreshPicture();
    Relayout();
    // With a time-out of 0 the confirmation waits for the user without limit.
    if (m_card.Kind() == ECardKind::Confirm && ConfTimeOut() > 0) {
        m_bConfirmTimer = true;
        m_confirmTimer.StartOnce(int(ConfTimeOut()));
    }
    if (m_card.HasActor()) m_animTimer.Start(kCardAnimMs);
    return true;
}

// Creates the controls the card's kind calls for and enters each under its id. Control gives null
// for an id that was not made, so the rest of the class needs no test of the kind before it asks
// for one.
void CInfoCardWnd::MakeControls() {
    auto add = [this](int32_t nId, wxWindow* pWindow) { m_controls[nId] = pWindow; };
    add(kCardEditId, new wxTextCtrl(m_pClient, kCardEditId, wxEmptyString, wxDefaultPosition,
                                    wxSize(0, 0), wxTE_MULTILINE));
    auto button = [&](int32_t nId, const std::string& strText) {
        add(nId, new wxButton(m_pClient, nId, Text8(strText)));
    };
    switch (m_card.Kind()) {
        case ECardKind::Confirm:
            button(kCardOkId, Res(kCardStrYes));
            button(kCardSecondId, Res(kCardStrNo));
            break;
        case ECardKind::Info:
            button(kCardOkId, "OK");
            if (!m_card.Servant()) {
                button(kCardInfoPageId, Res(kCardStrInfoPage));
                button(kCardSiteId, Res(kCardStrSite));
            }
            break;
        case ECardKind::Talk:
            add(kCardTalkButtonId, new wxButton(m_pClient, kCardTalkButtonId, wxEmptyString,
                                                wxDefaultPosition, wxSize(0, 0)));
            break;
        case ECardKind::Question: {
            const CCardQuestion& question = m_card.Question();
            // With an answer kind of 0 or more the card gets neither an answer control nor an OK
            // button.
            if (question.m_nAnswerKind >= 0) break;
            if (question.m_choices.empty()) {
                add(kCardAnswerId,
                    new wxTextCtrl(m_pClient, kCardAnswerId, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, wxTE_MULTILINE));
            } else {
                auto* pList = new wxListBox(m_pClient, kCardAnswerId, wxDefaultPosition,
                                            wxDefaultSize, 0, nullptr, wxLB_SINGLE | wxVSCROLL);
                for (const std::string& strChoice : question.m_choices)
                    pList->Append(Text8(strChoice));
                // A double click on a choice acts as OK; the list has selected the row by then, so
                // Command reads that row.
                pList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Command(kCardOkId); });
                add(kCardAnswerId, pList);
            }
            button(kCardOkId, "OK");
            break;
        }
    }
    // Button events travel up from child to parent, so one handler on the client serves all the
    // buttons, including those the skin put in place.
    m_pClient->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { Command(event.GetId()); });
}

wxWindow* CInfoCardWnd::Control(int32_t nId) const {
    auto it = m_controls.find(nId);
    return it == m_controls.end() ? nullptr : it->second;
}

// The card computes the rectangles from the client size and asks back for each button's best size,
// with 75 by 25 standing for a button that does not exist. Paint and OnPortraitClick use the
// stored m_layout, so it must be renewed when the client's size changes.
void CInfoCardWnd::Relayout() {
    if (!m_pClient) return;
    const wxSize size = m_pClient->GetClientSize();
    m_layout = m_card.Layout(size.x, size.y, [this](int32_t nId) {
        wxWindow* pButton = Control(nId);
        const wxSize best = pButton ? pButton->GetBestSize() : wxSize(75, 25);
        return std::pair<int32_t, int32_t>{best.x, best.y};
    });
    auto place = [this](int32_t nId, const CCardRect& rc) {
        if (wxWindow* p = Control(nId)) {
            p->SetSize(Rect(rc));
            // An empty rectangle is how the layout leaves a control out: a width of 0 hides it,
            // and a later layout with room shows it again.
            p->Show(rc.Width() > 0);
        }
    };
    place(kCardOkId, m_layout.m_ok);
    place(kCardSecondId, m_layout.m_second);
    place(kCardInfoPageId, m_layout.m_infoPage);
    place(kCardSiteId, m_layout.m_site);
    place(kCardAnswerId, m_layout.m_answer);
    m_pClient->Refresh();
}

// Draws from the background up: picture or question mark, frame, text, then the bubble, which may
// cover what lies below it. It reads m_layout and the portrait as the last Relayout and
// RefreshPicture left them.
void CInfoCardWnd::Paint() {
    wxAutoBufferedPaintDC dc(m_pClient);
    dc.SetBackground(wxBrush(Colour(SC_DIALOGBK)));
    dc.Clear();
    if (m_card.ActorGone()) {
        // The card closes at the next tick; nothing of the actor is read.
        return;
    }
    const wxRect rcPicture = Rect(m_layout.m_picture);
    if (m_card.HasActor()) {
        DIBPaint(dc, rcPicture, m_portrait, wxRect(0, 0, kPortraitWidth, kPortraitHeight), nullptr);
    } else {
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(rcPicture);
        wxFont font(wxFontInfo(kQuestionFontHeight / 2).FaceName("Times New Roman").Bold());
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawLabel("?", rcPicture, wxALIGN_CENTER);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(Colour(SC_DIALOGSHADOW)));
    // One pixel larger on each side, so the border lies around the frame's rectangle and not on
    // its content.
    dc.DrawRectangle(Rect(m_layout.m_frame).Inflate(1));
    dc.SetTextForeground(Colour(SC_DIALOGTEXT));
    // Must come before the text below: WordWrapped and GetCharHeight measure with the font that is
    // selected in the dc.
    dc.SetFont(StyleFontOr(SF_DIALOG, *wxNORMAL_FONT));
    if (m_card.Kind() == ECardKind::Question) {
        dc.DrawText(Text8(m_card.QuestionTitle()), m_layout.m_question.l, 2);
        dc.DrawText(Text8(Res(kCardStrAnswerBelow)), m_layout.m_question.l,
                    m_layout.m_question.b + 4);
        dc.DrawRectangle(Rect(m_layout.m_question));
        // The 3 pixels on each side keep the text off the border: a box 200 wide wraps its text at
        // 194.
        wxRect rcText = Rect(m_layout.m_question).Deflate(3);
        dc.DrawLabel(WordWrapped(dc, Text8(m_card.Question().m_strQuestion), rcText.width), rcText,
                     wxALIGN_LEFT | wxALIGN_TOP);
        if (m_layout.m_answer.Width() > 0) dc.DrawRectangle(Rect(m_layout.m_answer).Inflate(1));
    } else {
        int32_t y = m_layout.m_text.t;
        for (const std::string& strLine : m_card.CaptionLines()) {
            dc.DrawText(Text8(strLine), m_layout.m_text.l, y);
            y += dc.GetCharHeight();
        }
    }
    if (m_bBubbleShown && !m_strBubble.empty()) {
        const wxSize extent = dc.GetMultiLineTextExtent(Text8(m_strBubble));
        // On side 0 the bubble stands 20 to the right of the frame, level with its top, and points
        // left. On another side it starts one margin to the right and 20 lower, and points up.
        // With the frame's top at 8, that bubble's top is at 28 and its tip back at 8.
        const int32_t x = m_nBubbleSide == 0 ? m_layout.m_frame.r + kBubblePointer
                                             : m_layout.m_frame.r + kCardMargin;
        const int32_t y =
            m_nBubbleSide == 0 ? m_layout.m_frame.t : m_layout.m_frame.t + kBubblePointer;
        const wxRect rcBubble(x, y, extent.x + 2 * kCardMargin, extent.y + 2 * kCardMargin);
        dc.SetBrush(wxBrush(Colour(SC_CONVERSEBK)));
        dc.SetPen(wxPen(Colour(SC_DIALOGSHADOW)));
        dc.DrawRoundedRectangle(rcBubble, kBubbleCorner / 2);
        wxPoint pointer[3];
        // The pointer is a triangle with a base of 10 on the bubble's edge, centred on it, and its
        // tip 20 outside. On side 0 the tip therefore touches the frame's right edge.
        if (m_nBubbleSide == 0) {
            const int32_t yMid = rcBubble.y + rcBubble.height / 2;
            pointer[0] = {rcBubble.x, yMid - kBubbleHalfWidth};
            pointer[1] = {rcBubble.x - kBubblePointer, yMid};
            pointer[2] = {rcBubble.x, yMid + kBubbleHalfWidth};
        } else {
            const int32_t xMid = rcBubble.x + rcBubble.width / 2;
            pointer[0] = {xMid - kBubbleHalfWidth, rcBubble.y};
            pointer[1] = {xMid, rcBubble.y - kBubblePointer};
            pointer[2] = {xMid + kBubbleHalfWidth, rcBubble.y};
        }
        dc.DrawPolygon(3, pointer);
        dc.SetTextForeground(Colour(SC_CONVERSETEXT));
        dc.DrawText(Text8(m_strBubble), rcBubble.x + kCardMargin, rcBubble.y + kCardMargin);
    }
}

// An empty text hides the bubble.
void CInfoCardWnd::ShowBubble(const std::string& strText, int32_t nSide) {
    m_strBubble = strText;
    m_nBubbleSide = nSide;
    m_bBubbleShown = !strText.empty();
    Relayout();
}

void CInfoCardWnd::OnPortraitClick(wxMouseEvent& event) {
    if (Rect(m_layout.m_picture).Contains(event.GetPosition()) && m_nBubbleSide == 0 &&
        !m_strBubble.empty()) {
        m_bBubbleShown = true;
        m_pClient->Refresh();
    }
    // Skipped in either case, so that the window's default handling of the click still takes
    // place.
    event.Skip();
}

// Renders the actor into the portrait bitmap, which Paint then copies. When RenderPortrait returns
// false, the title stays as it is and no repaint is asked for. The title is set anew each time, so
// a changed name shows with the next picture.
void CInfoCardWnd::RefreshPicture() {
    uint8_t* pHeader = m_portrait.Lock();
    if (!pHeader) return;
    if (m_card.RenderPortrait(pHeader, DIBBits(pHeader))) {
        if (CActor* pActor = m_card.Actor()) {
            const wxString title = Text8(pActor->GetQualifiedName());
            SetTitle(title);
            if (m_pSkin) m_pSkin->SetLabel(title);
        }
        if (m_pClient) m_pClient->Refresh();
    }
    m_portrait.Unlock();
}

void CInfoCardWnd::OnAnimTick() {
    if (!m_card.AnimationTick({})) {
        // Closing can tear the card down, so the tick ends here and renders nothing more.
        CloseBox();
        return;
    }
    RefreshPicture();
}

void CInfoCardWnd::OnConfirmTimer() {
    m_bConfirmTimer = false;
    m_confirmTimer.Stop();
    // A time-out counts as the second button, which is No on a confirm card. The command is queued
    // and not called, so that a card it destroys is not torn down inside its own timer's handler.
    CallAfter([this] { Command(kCardSecondId); });
}

// Gathers the answer, if the card has an answer control, and leaves the decision to the CInfoCard.
// The index stays -1 for a text answer and is also -1 for a list with no selection; the text stays
// empty for a list.
void CInfoCardWnd::Command(int32_t nId) {
    int32_t nIndex = -1;
    std::string strAnswer;
    if (wxWindow* pAnswer = Control(kCardAnswerId)) {
        if (auto* pList = dynamic_cast<wxListBox*>(pAnswer)) nIndex = pList->GetSelection();
        if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pAnswer))
            strAnswer = std::string(pEdit->GetValue().To8BitData());
    }
    const CCardOutcome outcome = m_card.OnCommand(nId, nIndex, strAnswer);
    // Done before Apply, which may destroy the window and its controls.
    if (outcome.m_bClearEdit)
        if (auto* pEdit = dynamic_cast<wxTextCtrl*>(Control(kCardEditId))) pEdit->Clear();
    Apply(outcome);
}

void CInfoCardWnd::CloseBox() { Apply(m_card.OnClose()); }

// Carries out an outcome in a fixed order: main window, end code, destruction. The main window is
// enabled while the card still exists, so it can take the activation when the card goes.
void CInfoCardWnd::Apply(const CCardOutcome& outcome) {
    if (outcome.m_bEnableMainFrame)
        if (wxWindow* pMain = wxTheApp ? wxTheApp->GetTopWindow() : nullptr; pMain && pMain != this)
            pMain->Enable();
    // The first end code stands: a later outcome, such as a close after OK, changes neither the
    // code nor the address to navigate to.
    if (outcome.m_endCode && !m_endCode) {
        m_endCode = outcome.m_endCode;
        m_strNavigateAfter = outcome.m_strNavigate;
        if (m_pLoop) m_pLoop->Exit(*m_endCode);
    }
    if (outcome.m_bDestroy) {
        m_animTimer.Stop();
        Destroy();
    }
}

// Blocks in an event loop of its own, with the main window disabled, until Apply or Teardown ends
// it. It does not destroy the card; RunModalCard does so afterwards.
int CInfoCardWnd::RunModal() {
    wxWindow* pMain = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // Without a main window set, wxWidgets may name the card itself as the top window, and
    // disabling that would lock the user out.
    if (pMain == this) pMain = nullptr;
    if (pMain) pMain->Disable();
    Show();
    wxGUIEventLoop loop;
    m_pLoop = &loop;
    // An end code set before the loop starts could not have stopped it, since m_pLoop was still
    // null; running the loop then would wait for an end that has already come.
    if (!m_endCode) loop.Run();
    m_pLoop = nullptr;
    if (pMain) {
        // Enabled before it is raised, because a disabled window cannot take the activation.
        pMain->Enable();
        pMain->Raise();
    }
    return m_endCode.value_or(kCardEndClosed);
}

// ---- the hooks ----

namespace {

// A card whose window was never made is deleted at once; a made one goes the window's way.
void DiscardCard(CInfoCardWnd* pWnd) {
    if (pWnd->GetHandle())
        pWnd->Destroy();
    else
        delete pWnd;
}

int RunModalCard(CInfoCard card) {
    // An open card is closed by way of its close box first, so its CInfoCard gets to handle the
    // closing before the new card becomes the current one.
    if (CInfoCardWnd* pOpen = CInfoCardWnd::Current()) pOpen->CloseBox();
    auto* pWnd = new CInfoCardWnd(card);
    if (!pWnd->CreateCard(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)) {
        DiscardCard(pWnd);
        throw std::runtime_error("no portrait");
    }
    const int nCode = pWnd->RunModal();
    // Copied before Destroy, after which the window may be deleted. The navigation starts last,
    // when the card has been torn down and the main window is enabled again.
    const std::string strUrl = pWnd->NavigateAfter();
    pWnd->Destroy();
    if (!strUrl.empty()) ShellPort()->MainFrameNavigate(strUrl, true);
    return nCode;
}

}  // namespace

// A card that cannot be made throws in RunModalCard; the caller of this function gets 0 instead.
int ShowQuestionCard(const CCardQuestion& question) {
    try {
        return RunModalCard(CInfoCard(question));
    } catch (...) {
        return 0;
    }
}

// Gives the actors their way to the windows, which they know only as untyped pointers. Each hook
// that takes such a pointer compares it with the current card before the cast, so a pointer to a
// card already gone is ignored and not followed.
void InstallInfoCardWindows() {
    CActorWindowHooks hooks;
    hooks.m_fnCreateTalkWindow = [](CActor* pActor) -> void* {
        if (CInfoCardWnd* pOpen = CInfoCardWnd::Current()) pOpen->CloseBox();
        auto* pWnd = new CInfoCardWnd(CInfoCard(pActor, std::nullopt, false));
        // A failure is reported as a null window, not as an exception as for the modal cards.
        if (!pWnd->CreateCard(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)) {
            DiscardCard(pWnd);
            return nullptr;
        }
        pWnd->Show();
        return pWnd;
    };
    hooks.m_fnSetTalkSlot = [](void* pWindow, int32_t nSlot) {
        if (pWindow == CInfoCardWnd::Current())
            static_cast<CInfoCardWnd*>(pWindow)->Card().SetTalkIndex(nSlot);
    };
    hooks.m_fnDestroyTalkWindow = [](void* pWindow) {
        if (pWindow == CInfoCardWnd::Current()) static_cast<CInfoCardWnd*>(pWindow)->Destroy();
    };
    hooks.m_fnRefreshTalkPicture = [](void* pWindow) {
        if (pWindow == CInfoCardWnd::Current())
            static_cast<CInfoCardWnd*>(pWindow)->RefreshPicture();
    };
    hooks.m_fnRefreshInfoCard = [](CActor* pActor) {
        if (CInfoCardWnd* pOpen = CInfoCardWnd::Current(); pOpen && pOpen->Card().Actor() == pActor)
            pOpen->RefreshPicture();
    };
    hooks.m_fnOpenInfoCard = [](CActor* pActor) {
        RunModalCard(CInfoCard(pActor, std::nullopt, true));
    };
    hooks.m_fnWhisperDlg = [](CActor* pActor) { RunWhisperDlg(pActor); };
    hooks.m_fnShowQuestion = ShowQuestionCard;
    hooks.m_fnVisitorConfirm = [](CActor* pActor, const std::string& strText) {
        return VisitorConfirm(pActor, strText, [](CActor* pWho, const std::string& strWhat) {
            return RunModalCard(CInfoCard(pWho, strWhat, false));
        });
    };
    SetActorWindowHooks(std::move(hooks));
}

// Destroys the open card directly, without asking its CInfoCard as CloseBox would. The hooks are
// cleared afterwards, so they are still in place while Teardown ends a talk.
void RemoveInfoCardWindows() {
    if (CInfoCardWnd* pOpen = CInfoCardWnd::Current()) pOpen->Destroy();
    SetActorWindowHooks({});
}
