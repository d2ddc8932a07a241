#pragma once

// The actor card's window: an always-on-top frame around the toolkit's skinned child window, in
// whose content panel the card's controls sit and its portrait, captions and bubble are painted.
// The logic (CInfoCard) decides; this window shows and forwards. At most one exists; the
// program-wide pointer names it while it lives.
#include <wx/frame.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "actors/world/InfoCard.h"
#include "base/image/Dib.h"

class CSkinChildWnd;
class wxEventLoopBase;

class CInfoCardWnd : public wxFrame {
public:
    explicit CInfoCardWnd(const CInfoCard& card);
    ~CInfoCardWnd() override;

    // The window with its controls; false when the portrait cannot be made (nothing shown).
    bool CreateCard(wxWindow* pParent);
    // The modal run with the main frame disabled: the end code.
    int RunModal();

    static CInfoCardWnd* Current();
    CInfoCard& Card() { return m_card; }
    // User message 1267: the text in the bubble on that side (0: pointer on the left edge).
    void ShowBubble(const std::string& strText, int32_t nSide);
    // The actor's picture changed: rendered and drawn again.
    void RefreshPicture();
    // A control of the card by id; null when this card has none.
    wxWindow* Control(int32_t nId) const;
    // What the card shows of itself, for the tests: the bubble's text and whether it is shown.
    const std::string& BubbleText() const { return m_strBubble; }
    bool BubbleShown() const { return m_bBubbleShown; }

    // Stops the timers, tells a talk window's actor and lets the program-wide pointer go at
    // once; the window itself is deleted later.
    bool Destroy() override;
    // The page a button asked for, shown once the modal loop has ended.
    const std::string& NavigateAfter() const { return m_strNavigateAfter; }

    // What a command leaves: applied here (the modal loop ends, the talk window goes).
    void Command(int32_t nId);
    void CloseBox();

private:
    void Teardown();
    void MakeControls();
    void Relayout();
    void Paint();
    void Apply(const CCardOutcome& outcome);
    void OnAnimTick();
    void OnConfirmTimer();
    void OnPortraitClick(wxMouseEvent& event);

    CInfoCard m_card;
    CSkinChildWnd* m_pSkin = nullptr;
    wxWindow* m_pClient = nullptr;
    DIBHandle m_portrait;
    std::map<int32_t, wxWindow*> m_controls;
    CCardLayout m_layout;
    wxTimer m_animTimer;
    wxTimer m_confirmTimer;
    bool m_bConfirmTimer = false;
    std::optional<int> m_endCode;
    wxEventLoopBase* m_pLoop = nullptr;
    std::string m_strBubble;
    int32_t m_nBubbleSide = 0;
    bool m_bBubbleShown = false;
    bool m_bDestroyed = false;
    std::string m_strNavigateAfter;
};

// The hooks of the actors' windows, installed by ActorsWorldUIInit.
void InstallInfoCardWindows();
void RemoveInfoCardWindows();
// The question card the main frame shows for a peer's question (modal); its end code, 0 when it
// could not be shown.
int ShowQuestionCard(const CCardQuestion& question);
