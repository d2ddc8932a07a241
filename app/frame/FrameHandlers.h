#pragma once

// The main frame's handlers of the messages whose whole work lies in the lower modules: the
// scene and its camera, entering spaces, the owner's actor, the space manager, the porter, the
// scripts and the toolkit's boxes. Each is registered on a message table by
// RegisterFrameHandlers; the rows of visits, outside commands and the frame's own commands have
// handlers of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/frame/FrameMessages.h"
#include "base/ports/ShellPort.h"

class CActor;

// 0x425 from inside the program: the caller waits for the done field; the next frame is drawn
// by the view's tick.
struct CRedrawRecord {
    int32_t nDone = 0;
};

// A user message's three values, for a row that takes them as they came.
struct CUserMessageValues {
    double a = 0.0, b = 0.0, c = 0.0;
};

// 0x507: a space of the own house by GUID, at the entry's place or at its own entry.
struct CLinkedSpaceRecord {
    platform::GUID guid;
    std::optional<CSpaceEntryRecord> entry;
};

// 0x4D9: where the own actor is put down.
struct COwnerPlaceRecord {
    float fX = 0.0f;
    float fZ = 0.0f;
    float fHeading = 0.0f;
};

// 0x503: the visitor's actor and why it is sent away, a reason number or a text.
struct CDismissRequest {
    CActor* pVisitor = nullptr;
    std::variant<int32_t, std::string> reason;
};

// 0x4DE: the record of two texts that an outside sender hands over to be dropped.
struct CTwoTextsRecord {
    std::string strFirst, strSecond;
};

// 0x4C7: two thing references, each a kind and a name in a field of 84 bytes that need not
// end in a NUL.
inline constexpr size_t kThingNameField = 84;
struct CThingPairRecord {
    int32_t nFirstKind = 0;
    char szFirst[kThingNameField] = {};
    int32_t nSecondKind = 0;
    char szSecond[kThingNameField] = {};
};

// 0x4CB: the ping record, whose time field comes back as it went.
struct CPingRecord {
    uint32_t nTime = 0;
};

// 0x53A: the editor kinds.
inline constexpr int64_t kEditorText = 1;
inline constexpr int64_t kEditorPosture = 2;
inline constexpr int64_t kEditorFace = 3;

// The style a peer's message box is shown with: only the icon and button bits of the platform
// style; modality, service, foreground and help bits a peer may not choose.
uint32_t PeerBoxStyle(uint32_t nStyle);

// The text editor the desktop opens text files with; a test sets its own program.
void SetTextEditorProgram(std::string strProgram);

// The posture and face editors are windows: the windowed start gives the frame the call that
// runs one (the kind and the file name as the editor message carries them, the name owned by
// the call); without it the name is only dropped.
using PoseEditorRunner = std::function<void(int32_t nKind, std::unique_ptr<std::string> pName)>;
void SetPoseEditorRunner(PoseEditorRunner fnRun);

// Registers the handlers on the table; UnregisterFrameHandlers takes them out again.
void RegisterFrameHandlers(CFrameMessages& messages);
void UnregisterFrameHandlers(CFrameMessages& messages);
