#pragma once

// A received shot description handed to the script routines of the house event HH_SHOT.
#include <cstdint>
#include <span>

class CActor;
class CVisSock;

// Calls every routine of the row in order with the shot's nine arguments: the connection as a
// VISSOCK POINTER when one is given, else the actor's POINTER; id; from; to; target type; the
// word at 46; flags; the address (actor targets), the group's name (group targets) or NIL; and
// handled, which turns TRUE once a routine answered TRUE. A frame that does not read as a shot
// description calls nobody.
void CallMsgHook(CVisSock* pSock, CActor* pActor, std::span<const uint8_t> message);
