/*
 * Hands the actors' code its windowed dialog runners and info card windows at start and withdraws
 * the same three at exit, so the calls pair up.
 */
#include "actors/world/ActorsWorldUIInit_ui.h"

#include <memory>

#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/ui/ActorChoiceWnd_ui.h"
#include "actors/world/ui/InfoCardWnd_ui.h"
#include "actors/world/ui/PerformWnd_ui.h"

void ActorsWorldUIInit() {
    SetActorChoiceRunner(std::make_shared<CActorChoiceRunner>());
    SetPerformRunner(RunPerformDialog);
    InstallInfoCardWindows();
}

void ActorsWorldUIExit() {
    SetActorChoiceRunner(nullptr);
    SetPerformRunner(nullptr);
    RemoveInfoCardWindows();
}
