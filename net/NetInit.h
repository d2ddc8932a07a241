#pragma once

// The display-free start of peer networking: the socket layer's lines (errors without a socket
// error number) go to the network log while it is open. NetExit takes the sink out again.
void NetInit();
void NetExit();
