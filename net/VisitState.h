#pragma once

// What the visit connection keeps of the visit beside the scene's location: whether the
// connection to the visited host stands, the rights the host grants in its space, and the
// visited house as the entry learned it. The entry sets them; the host's MG_SETRIGHTS changes
// the rights; the loss of the host clears the connection. Main thread, except the connection
// and the rights, which porter threads read.
#include <cstdint>
#include <string>

bool VisitConnected();
void SetVisitConnected(bool bConnected);
// The visited space's rights word (access flags masked with 0x1FF0).
uint32_t VisitedRights();
void SetVisitedRights(uint32_t nRights);

// On while the visitor's side of an entry runs.
bool VisitEntering();
void SetVisitEntering(bool bOn);

// The visited house as the entry learned it (the peer port's CVisitedHouse is what callers above
// see).
struct CVisitHouse {
    uint32_t dwHost = 0xFFFFFFFFu;  // network order
    int32_t nPorterPort = 0;
    int32_t nTransferPort = 0;
    std::string strHouse;   // at most 32 characters
    std::string strHostId;  // the host's identifier, a GUID text
    std::string strKey;     // RemoteHouseKey: the house name and two numbers of the address
};
const CVisitHouse& VisitHouse();
void SetVisitHouse(CVisitHouse house);
