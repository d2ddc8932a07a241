#pragma once

// Inquiries to another user's porter at the porter port this client listens on: whether a
// client runs at an address and which edition answers there (a short connection, one
// HMG_INQUIRE, its 332-byte reply), the answer time of the visited host, and the house
// inquiries that are kept as empty operations. On the calling thread; traces go to the network
// log.
#include <array>
#include <cstdint>
#include <string>

// The busy display's text while an inquiry waits.
inline constexpr uint32_t kStrInquiryBusy = 869;
// How long PingHost waits for the host's answer.
inline constexpr int kPingHostTimeOut = 20000;

// 0 no answer; 1 the own address (nothing sent) or edition 'V'; 2 another edition; 3 'B';
// 4 'C' (this client's); 5 'F'. bBusy shows the busy display meanwhile (bEmptyText: with an
// empty text).
int RPing(uint32_t dwAddress, int nTimeOut, bool bBusy, bool bEmptyText);
// 1 with the answering edition's text: its letter, a blank, its version characters, a blank,
// its build date; 0 on failure and for the own address.
int GetVI(uint32_t dwAddress, std::string& strText, int nTimeOut, bool bBusy);
// While visiting: a ping of the host, 1 when it answered 'P', with the answer time in ms. 0
// when not visiting or without an answer.
int PingHost(int32_t& nAnswerMs);
// Empty operations: 0, their outputs emptied.
int QueryRemHouseInfo(std::array<std::string, 5>& texts);
int QueryRemHomepageInfo(std::string& strText);
int QueryRemEmailAddress(std::string& strText);
int QueryRemOwnerName(std::string& strText);
