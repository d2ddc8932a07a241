#pragma once

// The one road of a line the user says: the chat pane, the log window's entry, the 3D view and
// the script function OwnerSay all hand their finished line to ChatSayText. It logs the line,
// runs an internal command, lets the scripts refuse or watch the line, breaks it for the speech
// balloon, says it to the peers and reports its tags.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Log kinds of the line itself and of an internal command's result.
inline constexpr int32_t kChatLogOwnLine = 1;
inline constexpr int32_t kChatLogInternal = 4;
// Without the renderer plug-in a blank at this column or later ends a balloon line.
inline constexpr int32_t kChatBreakColumn = 46;

// On the caller's thread with that thread's script runtime; changes the line in place (its
// line breaks), as the callers' edit buffers did. From a thread other than the main one the log
// entries are handed to the main thread and the say waits for it.
void ChatSayText(std::string& strLine);

// The balloon's line breaking in place: "|" becomes a line feed, and unless the renderer
// plug-in draws the balloons, so does a blank that is the 46th or later character of its line.
// A word longer than that is never split.
void BreakChatLine(std::string& strLine, bool bPluginBound);
// The texts between "<" and the next ">", in order; an empty pair or an unclosed "<" gives none.
std::vector<std::string> ChatLineTags(std::string_view line);

// The tag hook's name interned once for the run (the atom is never cleared); 1.
int ChatSayInit();
