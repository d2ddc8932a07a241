/*
 * Reads the host name, then registers three handler tables; on exit it ends the script accept
 * socket's notices.
 */
#include "net/vhcall/VhCallNet.h"

int VhCallNetInit() {
    VhReadHostName();
    for (auto family : {VhSockRows, VhInquiryRows, VhConvertRows}) SysfuncRegisterTable(family());
    return 1;
}

int VhCallNetExit() {
    VhEndScriptAccept();
    return 1;
}
