#pragma once

// The windowed start of the actor model: once wxWidgets runs, ActorModelUIStartup installs the
// studio's part adjustment and sub-part deletion dialogs that the actors' port runs
// (StudioDlg); ActorModelUIExit takes them out before the windows go.
void ActorModelUIStartup();
void ActorModelUIExit();
