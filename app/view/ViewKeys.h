#pragma once

// The 3-D view's keyboard, display-free: the platform's virtual-key numbers that scripts and the
// key handlers use, the keyboard's state as the window reports it, and what the key handlers
// ask of the rest of the program (IViewKeyServices; the real one from MakeViewKeyServices, tests
// give a recording fake).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The virtual keys the view handles.
inline constexpr uint32_t kVkBack = 0x08;
inline constexpr uint32_t kVkReturn = 0x0D;
inline constexpr uint32_t kVkShift = 0x10;
inline constexpr uint32_t kVkControl = 0x11;
inline constexpr uint32_t kVkEscape = 0x1B;
inline constexpr uint32_t kVkPrior = 0x21;
inline constexpr uint32_t kVkNext = 0x22;
inline constexpr uint32_t kVkEnd = 0x23;
inline constexpr uint32_t kVkHome = 0x24;
inline constexpr uint32_t kVkLeft = 0x25;
inline constexpr uint32_t kVkUp = 0x26;
inline constexpr uint32_t kVkRight = 0x27;
inline constexpr uint32_t kVkDown = 0x28;
inline constexpr uint32_t kVkInsert = 0x2D;
inline constexpr uint32_t kVkDelete = 0x2E;
inline constexpr uint32_t kVkFirstFunction = 0x70;  // F1; F12 is 0x7B
// The key data's context bit: Alt was held.
inline constexpr uint32_t kKeyAltContext = 0x20000000;
// The main frame's command that the Esc key posts.
inline constexpr uint32_t kEscCommand = 32768;

// Whether a virtual key is held now. The window installs the toolkit's keyboard; until then (and
// in tests that install none) no key is held.
using ViewKeyStateFn = std::function<bool(uint32_t nVirtualKey)>;
void SetViewKeyState(ViewKeyStateFn fn);
bool ViewKeyHeld(uint32_t nVirtualKey);

class CPoly;

// What the key handlers ask of the rest of the program.
class IViewKeyServices {
public:
    virtual ~IViewKeyServices() = default;
    // The scene-inactive switch of UIPutInfo 9, and the routine of UIPutInfo 14 run (when set).
    virtual bool SceneInactive() = 0;
    virtual void RunInactiveWarning() = 0;
    // Esc: the media device's audio stopped, the EscHook routine run (when one is registered).
    virtual void CloseMediaAudio() = 0;
    virtual void RunEscHook() = 0;
    // The main frame's chat entry line is open, and a key-down (or a character) posted to it.
    virtual bool ChatEntryOpen() = 0;
    virtual void PostToChatEntry(bool bChar, uint32_t nCode) = 0;
    // A command posted to the main frame.
    virtual void PostCommand(uint32_t nCommand) = 0;
    // The chat line said (the empty line sends what the chat entry holds), and the chat entry
    // opened with a typed character.
    virtual void ChatSayText(const std::string& strLine) = 0;
    virtual void BeginChatEntry(uint32_t nChar) = 0;
    // A script routine of the name called with integer arguments: its result, nothing when the
    // routine is not defined or the call failed.
    virtual std::optional<CPoly> CallRoutine(const char* pszName,
                                             const std::vector<int32_t>& args) = 0;
    // A hook's result of the wrong type reported as the script's type error.
    virtual void ReportHookType(CPoly& result) = 0;
    // The owner's self action (atom) and expression (1..n), and how many expressions it has.
    virtual void RunSelfAction(uint32_t nAtom) = 0;
    virtual void ApplyExpression(int32_t nExpression) = 0;
    virtual int32_t ExpressionCount() = 0;
    // F2: visiting, the selected file's path, a program started with its arguments (0 or the
    // system's error) and a file shown in the desktop's file manager.
    virtual bool Visiting() = 0;
    virtual std::optional<std::string> SelectedFile() = 0;
    virtual uint32_t StartProgram(const std::vector<std::string>& args) = 0;
    virtual bool ShowInFileManager(const std::string& strPath) = 0;
};

// The running program's.
std::unique_ptr<IViewKeyServices> MakeViewKeyServices();

// The program to start for F2 from the setting's command line: split into arguments (quotes
// group, nothing else is interpreted); every "%s" in an argument becomes the path, which stays
// inside that one argument. Empty for an empty command line.
std::vector<std::string> F2Command(const std::string& strCommandLine, const std::string& strPath);
// The letter's slot (0 for A) of the self-action table, -1 for a name that does not start with
// a letter A to Z.
int32_t SelfActionSlot(const std::string& strValueName);
// Value names longer than this are passed over.
inline constexpr size_t kSelfActionNameMax = 512;
// The self-action table's settings key (below the base path) and product section.
inline constexpr char kSelfActionAccelKey[] = "SelfActionAccelQ7";
inline constexpr char kSelfActionDefault[] = "AS_Neutral";
inline constexpr int kErrorSelfActionKey = 111;
