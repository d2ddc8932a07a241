#pragma once

// File-thing handles: the records of files this client offers to a peer. An offer carries the
// handle's number, and the peer fetches the file with a V request naming it. Numbers are drawn at
// random and unique among the live handles, so a peer cannot guess another offer's number from
// its own; the record remembers the peer it was offered to, and only that peer may take it. One
// lock serves the main thread (offers, refusals) and the transfer server's connection threads.
#include <cstdint>
#include <optional>
#include <string>

inline constexpr char kFileThingTag[] = "SAND";
inline constexpr size_t kFileThingTextMax = 260;

struct CFileThingOffer {
    uint32_t dwPeer = 0;  // IPv4 address of the peer, network order
    std::string strPath;  // the offered file's full path
    std::string strName;  // the name shown to the peer
};

// A new record at the head of the list; path and name cut at 260 characters. Its number, never
// -1 (a job's "no handle") nor 0.
int32_t CreateFileThingHandle(uint32_t dwPeer, const std::string& strPath,
                              const std::string& strName);
bool IsFileThingHandle(int32_t nHandle);
// Unlinks and frees a live record: 1; else 0.
int DeleteFileThingHandle(int32_t nHandle);
// The record of a live handle, taken out of the list when dwPeer is its peer; none when the
// handle is not live or belongs to another peer (then it stays).
std::optional<CFileThingOffer> TakeFileThingHandle(int32_t nHandle, uint32_t dwPeer);
// The number of live handles (tests).
size_t FileThingHandleCount();
