/*
 * Plugs two dialog runners into the voice and capture code, and unplugs them again with empty
 * values.
 */
#include "media/MediaUI_ui.h"

#include "media/video/Capture.h"
#include "media/video/CaptureDeviceDlg_ui.h"
#include "media/voice/VoiceSetupDlg_ui.h"
#include "media/voice/VoiceTestAudio.h"

void MediaUIInit() {
    SetVoiceSetupWizard(RunVoiceSetupDlg);
    SetCaptureDeviceDlg(RunCaptureDeviceDlg);
}

void MediaUIExit() {
    SetVoiceSetupWizard({});
    SetCaptureDeviceDlg({});
}
