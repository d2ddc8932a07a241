#pragma once

// A log frame's display-free side: the rooms-window entry a frame belongs to, and the line sent
// from its bar. The window (LogFrame_ui.h) holds its own log view and bar and calls these. Main
// thread only.
#include <string>

class CEditHistory;
class CLogView;
class ILogFrame;
struct RoomsWndEntry;

// A log frame opens at 100, 100, 200 × 400.
inline constexpr int32_t kLogFrameX = 100;
inline constexpr int32_t kLogFrameY = 100;
inline constexpr int32_t kLogFrameCx = 200;
inline constexpr int32_t kLogFrameCy = 400;
// Its view's child id.
inline constexpr int32_t kLogFrameViewId = 101;
// The own line in a frame, and a received one.
inline constexpr int32_t kLogFrameOwnKind = 1;
inline constexpr int32_t kLogFrameChatKind = 2;

// The entry of the rooms window whose log frame this is; null for a frame opened otherwise, or
// once the entry let it go.
RoomsWndEntry* LogFrameEntry(const ILogFrame* pFrame);
// The frame is going: its entry forgets it.
void LogFrameForget(const ILogFrame* pFrame);

// The bar's Enter in a log frame. The edit's text (cut at 960) goes into the history. In the
// frame of the space shown in the 3D view the line is said as in the main chat. For another
// space that is still valid the chat message goes to each of its visitors; a failing send ends
// it with 0, and the line stays in the edit. Then, and for a frame without entry or valid
// space, the line is shown in the frame as the user's own. The edit is emptied; 1.
int LogFrameSendLine(const ILogFrame* pFrame, std::string& strEdit, CEditHistory& history,
                     CLogView& view);
