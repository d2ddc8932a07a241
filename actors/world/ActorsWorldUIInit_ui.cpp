#include "actors/world/ActorsWorldUIInit_ui.h"

#include <memory>

#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/ui/ActorChoiceWnd_ui.h"

void ActorsWorldUIInit() { SetActorChoiceRunner(std::make_shared<CActorChoiceRunner>()); }

void ActorsWorldUIExit() { SetActorChoiceRunner(nullptr); }
