#pragma once

// The commands of an actor's context menu. Each fixed item's text is the resource string of
// its number.
#include <cstdint>

inline constexpr uint32_t kActorCmdWhisper = 587;
inline constexpr uint32_t kActorCmdInfo = 673;
inline constexpr uint32_t kActorCmdDismiss = 675;
inline constexpr uint32_t kActorCmdBodySwitch = 905;
inline constexpr uint32_t kActorCmdMute = 968;
inline constexpr uint32_t kActorCmdCommunityPage = 1032;
// The question before a visitor is sent away.
inline constexpr uint32_t kActorStrDismissQuestion = 799;
// Inter actions are offered under ids of their own, from here on in list order: their atoms
// could equal a fixed id or one of the popup host's object ids.
inline constexpr uint32_t kActorCmdInterActionFirst = 0x8000;
inline constexpr uint32_t kActorCmdInterActionLimit = 0xC000;
