#pragma once

// The user's own IPv4 address as peers see it, and the small address operations of the peer
// link. Addresses are in network order. The own address is the loopback address from the start
// until the log-in sets it or RefreshOwnerIA learns it; the owner actor's address follows it.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/HostLookup.h"
#include "platform/net/Socket.h"

uint32_t LoopbackAddress();
uint32_t OwnAddress();
// The log-in's setter; the owner actor's address follows.
void SetOwnAddress(uint32_t dwAddress);
// Neither 0, nor no address, nor the loopback address.
bool OwnAddressKnown();

// Learns the own address when it is not known yet (main thread): from the socket's local
// address, else from a visitor connection of the space manager, else from the host's own
// addresses (the user chooses when there are several; 127.0.0.1 when they cannot be read).
void RefreshOwnerIA(const platform::CSocket* pSock);

// "Communication" "OwnAddress" (product-wide): a dotted IPv4 address of this machine, empty by
// default. When set it is the own address from the start on, and the local address the porter,
// the transfer listener and the client's outgoing visit and transfer sockets bind to, so that
// two clients on one machine, each on an address and ports of its own, can visit each other.
// 127.0.0.1 is refused: peers take it for no address.
void ReadOwnAddressSetting();
// The address the client's sockets bind to: the setting's, else any address.
uint32_t BindAddress();
void ResetBindAddress();

platform::CSockAddr MakeSockAddr(uint32_t dwAddress, uint16_t nPort);
// No name gives the broadcast address 255.255.255.255, a dotted one is converted, any other is
// looked up without the dialog; a failed lookup leaves the socket error 10022 and gives none.
std::optional<platform::CSockAddr> MakeSockAddrByName(const char* pszName, uint16_t nPort,
                                                      bool bDialog);
// The system's host entry for the name; none when the lookup fails (its error left as the last
// socket error).
std::optional<platform::CHostEntry> HostByName(const std::string& strName);
