#pragma once

// The Perform player's dialog (template 384): the toolkit's template dialog with the player's
// toolbar (play, pause, restart, previous, next), its step timer, placed near the lower right
// of the main frame.
#include <memory>

#include "actors/world/Perform.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

class wxToolBar;
class wxTimer;

// The dialog's logic: the set-up opens the performance; Enter ends with 1, cancel and Esc ask.
class CPerformDlg : public CModalDlg {
public:
    explicit CPerformDlg(CPerformPlayer& player) : CModalDlg(kPerformTemplate), m_player(player) {}
    // The window the player drives; set before the dialog runs.
    void SetView(IPerformView& view) { m_pView = &view; }
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override { view.End(kPerformEnter); }
    void OnCancel(IDialogView& view) override;

private:
    CPerformPlayer& m_player;
    IPerformView* m_pView = nullptr;
};

// The dialog's logic is made before the window, which reads its template number.
struct CPerformDlgHolder {
    explicit CPerformDlgHolder(CPerformPlayer& player) : m_perform(player) {}
    CPerformDlg m_perform;
};

class CPerformWnd : private CPerformDlgHolder, public CModalDlgWnd, public IPerformView {
public:
    CPerformWnd(CPerformPlayer& player, wxWindow* pParent);
    ~CPerformWnd() override;

    // The modal run: its end code, kPerformNotShown when the template does not load.
    int RunPlayer();

    void StartTimer(uint32_t nId, uint32_t nMs) override;
    void StopTimer(uint32_t nId) override;
    void EnableButton(int nId, bool bEnable) override;
    void End(int nCode) override { CModalDlgWnd::End(nCode); }
    bool AskStop() override;

    wxToolBar* Toolbar() const { return m_pToolbar; }
    bool TimerRunning() const;

protected:
    void OnCreated() override;

private:
    void Place();
    // Leaves the modal loop once the player ended the dialog (the run answers its code).
    void EndIfDone();

    CPerformPlayer& m_player;
    wxToolBar* m_pToolbar = nullptr;
    std::unique_ptr<wxTimer> m_pTimer;
};

// Runs a player on its dialog over the running dialog or the application's top window.
int RunPerformDialog(CPerformPlayer& player);
