#pragma once

// The whisper dialog (template 395): one private line for an actor or for the peer of a visit
// connection. Display-free: the toolkit's runner shows it.
#include "ui/toolkit/dialogs/ModalDlg.h"

class CActor;

inline constexpr uint32_t kWhisperTemplate = 395;
inline constexpr int kWhisperPromptId = 1095;
inline constexpr int kWhisperTextId = 101;

class CWhisperDlg : public CModalDlg {
public:
    CWhisperDlg() : CModalDlg(kWhisperTemplate) {}
    // The caller names the target before the run: an actor or a visit connection.
    void SetTarget(CActor* pActor) { m_pActor = pActor; }
    void SetTarget(void* pConnection) { m_pConnection = pConnection; }
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

private:
    CActor* m_pActor = nullptr;
    void* m_pConnection = nullptr;
};

// Command 587 of an actor's context menu: the dialog for that actor, modal.
void RunWhisperDlg(CActor* pActor);
