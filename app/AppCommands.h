#pragma once

// The application's own commands, the last stop of a command after the main frame and the
// document: display switches of the 3D view, scene tools, the converters and importers for
// content builders, the monitor and compiler options and the test report; with the small
// utilities other modules share. Display-free; main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"

class CCmdUIProbe;

// The commands the application takes.
inline constexpr uint32_t kCmdShadowMap = 32781;
inline constexpr uint32_t kCmdPositionLine = 32791;
inline constexpr uint32_t kCmdSpriteAnimation = 32795;
inline constexpr uint32_t kCmdNextSpriteFrame = 32797;
inline constexpr uint32_t kCmdSounds = 32798;
inline constexpr uint32_t kCmdChooseActor = 32805;
inline constexpr uint32_t kCmdGroundSquare = 32807;
inline constexpr uint32_t kCmdStageMode = 32808;
inline constexpr uint32_t kCmdNextCamera = 32809;
inline constexpr uint32_t kCmdCopyClass = 32811;
inline constexpr uint32_t kCmdPhysicsAnimation = 32812;
inline constexpr uint32_t kCmdEmpty = 32818;
inline constexpr uint32_t kCmdGameMode = 32820;
inline constexpr uint32_t kCmdMonitorOptions = 32829;
inline constexpr uint32_t kCmdSceneSnapshot = 32830;
inline constexpr uint32_t kCmdTestReport = 32847;
inline constexpr uint32_t kCmdOutfits = 32854;
inline constexpr uint32_t kCmdActorExport = 32855;
inline constexpr uint32_t kCmdCloseMain = 32863;
inline constexpr uint32_t kCmdActorImport = 32868;

// Resource strings of the shadow-map conversion: not a 24-bit picture; a file not read.
inline constexpr int kStrNotTrueColour = 531;
inline constexpr int kStrCannotRead = 201;
// The error of a picture that cannot be made.
inline constexpr int kErrNoMemory = 103;

// A command of the application; false for one it does not take.
bool AppOnCommand(uint32_t nCmd);
// The update rule of a command; false for one it has none for.
bool AppOnUpdateCommand(uint32_t nCmd, CCmdUIProbe& probe);
// The command that does nothing, also run by the script's DebugSetVal and an options button.
void OnEmptyCommand();

// The file dialog the converters ask: open or save, title, filter, folder and proposed name;
// the chosen host path, nothing on cancel. Installed by the windowed start; tests install their
// own.
struct CAppFileRequest {
    bool bOpen = true;
    std::string strTitle;
    std::string strFilter;
    std::string strFolder;
    std::string strName;
};
using AppFileChooser = std::function<std::optional<std::string>(const CAppFileRequest&)>;
AppFileChooser SetAppFileChooser(AppFileChooser fnChooser);

// The shadow map's shade of one pixel.
uint8_t ShadowMapShade(int nRed, int nGreen, int nBlue);
// The 8-bit shadow map of a 24-bit picture: the string id of the refusal in nError (531 for
// another depth, 103 when the picture cannot be made) and the null handle on failure.
DIBHandle ConvertShadowMap(const DIBHandle& hSource, int& nError);
// The whole conversion with its two dialogs; true when a file was written.
bool RunShadowMapConversion();

// A free path in the folder for the name's letters and digits (at most 64) and the extension,
// numbered "%03d" when taken; nothing after 1000 tries or for a name without letters or digits.
std::optional<std::string> UniqueFileName(const std::string& strName, const std::string& strExt,
                                          const std::string& strFolder);
