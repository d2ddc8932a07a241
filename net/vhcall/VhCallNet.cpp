#include "net/vhcall/VhCallNet.h"

int VhCallNetInit() {
    VhReadHostName();
    for (auto family : {VhSockRows, VhInquiryRows}) SysfuncRegisterTable(family());
    return 1;
}

int VhCallNetExit() {
    VhEndScriptAccept();
    return 1;
}
