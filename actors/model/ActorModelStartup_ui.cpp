/*
 * Gives the studio a callback that opens the adjustment dialog for Adjust and the deletion dialog
 * otherwise, and empties it at exit.
 */
#include "actors/model/ActorModelStartup_ui.h"

#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/PartAdjustDlg_ui.h"
#include "actors/model/studio/SubPartDlg_ui.h"

void ActorModelUIStartup() {
    SetStudioDialogs([](EStudioDlg dlg) {
        if (dlg == EStudioDlg::Adjust)
            RunPartAdjustDialog();
        else
            RunDeleteSubPartDialog();
    });
}

void ActorModelUIExit() { SetStudioDialogs({}); }
