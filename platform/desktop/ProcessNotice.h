#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Messages to other programs of the same user through Unix domain sockets in the user's runtime
// folder. Only sockets owned by the user and answered by a process of the user are written to,
// so another account cannot listen in or be sent to.
namespace platform {

// A message between processes: the message number, its parameter and a text.
struct ProcessMessage {
    uint32_t nMessage = 0;
    int32_t nParam = 0;
    std::string strText;
};

// The frame on the wire, little-endian: the number of bytes that follow (32 bits), the message
// (32 bits), the parameter (32 bits), then the text without a terminator.
std::vector<uint8_t> EncodeProcessMessage(const ProcessMessage& msg);

// The folder below which our runtime folders are made: $XDG_RUNTIME_DIR when it is set, else the
// temporary folder ($TMPDIR, else /tmp), in which the user gets a private folder of ours.
std::filesystem::path RuntimeParentFolder();
// $XDG_RUNTIME_DIR/tessarand/<name>; without a runtime folder <temporary folder>/tessarand-<uid>/
// <name>, whose levels MakePrivateRuntimeFolder (MessageEndpoint.h) makes and checks.
std::filesystem::path RuntimeNoticeFolder(const char* pszName);

// Sends the message, without waiting for anyone, to every listening socket in the folder. A
// socket of another user, a dead socket, a peer of another user or one whose queue is full is
// passed over. Answers how many listeners took the whole frame.
int NotifyListeners(const std::filesystem::path& folder, const ProcessMessage& msg);

}  // namespace platform
