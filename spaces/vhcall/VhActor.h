#pragma once

// What the actor functions of the house-and-visitor module share with their tests.
#include <cstdint>
#include <string>
#include <utility>

class CActor;

// A full name is built in this many characters, the terminator included.
inline constexpr size_t kFullNameBuffer = 208;

// The nickname, the connection word and the house joined, each as far as the buffer allows.
std::string VhNameToFull(const std::string& strNick, const std::string& strHouse);
// A full name split at the connection word, found ignoring case: {nick, house}, the house empty
// when the word is not there.
std::pair<std::string, std::string> VhNameFromFull(const std::string& strFull);

// How long ActorSetBalRoot waits for an actor being built, in 1 ms steps; then it leaves the
// anchor as it is. Tests shorten it; the previous limit is answered.
inline constexpr uint32_t kBalRootWaitMs = 30000;
uint32_t SetVhBalRootWaitLimit(uint32_t nMs);

// The screen area of the actor's head: 1000 or 0 for the owner, 0 for an actor not shown or in
// a region the owner's does not see, else part 0's box projected with the current view.
int32_t VhHeadArea(const CActor* pActor);
