#pragma once

// The main frame's own keys (accelerator table 128 of the resource pack, each key sending its
// command to the frame) and the focus its editing commands act on: the chat entry, the address
// box or the page.
#include <cstdint>

class CMainFrame;
class wxFrame;

inline constexpr uint32_t kFrameAccelTable = 128;

// Installs both on the frame's window; the frame's logic takes the editing focus.
void InstallFrameKeys(wxFrame& window, CMainFrame& frame);
