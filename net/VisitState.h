#pragma once

// What the visit connection keeps of the visit beside the scene's location: whether the
// connection to the visited host stands, and the rights the host grants in its space. The entry
// sets both; the host's MG_SETRIGHTS changes the rights; the loss of the host clears the
// connection. Main thread.
#include <cstdint>

bool VisitConnected();
void SetVisitConnected(bool bConnected);
// The visited space's rights word (access flags masked with 0x1FF0).
uint32_t VisitedRights();
void SetVisitedRights(uint32_t nRights);
