#include "media/MediaUI_ui.h"

#include "media/voice/VoiceSetupDlg_ui.h"
#include "media/voice/VoiceTestAudio.h"

void MediaUIInit() { SetVoiceSetupWizard(RunVoiceSetupDlg); }

void MediaUIExit() { SetVoiceSetupWizard({}); }
