/*
 * Starting resets the sessions and windows before it installs the handler that passes co-op frames
 * from the sockets to CoopProcessMG; stopping leaves the port share first and then removes that
 * handler.
 */
#include <memory>
#include <span>

#include "net/NetPort.h"
#include "net/VisSock.h"
#include "net/coop/CoopMessages.h"
#include "net/coop/CoopSession.h"
#include "net/coop/CoopSysfuncs.h"
#include "net/coop/CoopWindow.h"

namespace {

void OnCoopFrame(CVisSock& sock, std::span<const uint8_t> frame) {
    CoopProcessMG(frame, sock.shared_from_this());
}

}  // namespace

int CoopManInit() {
    CoopSessionsReset();
    CoopWindowsReset();
    SetVisSockCoopHandler(OnCoopFrame);
    NetPortJoin(ENetPortShare::Coop);
    CoopSysfuncsRegister();
    return 1;
}

// Sessions still alive stay as they are; only the installs go.
int CoopManExit() {
    NetPortLeave(ENetPortShare::Coop);
    SetVisSockCoopHandler({});
    return 1;
}
