#pragma once

#include <cstdint>
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// Audio CD and MIDI files through the media devices (platform/media/MediaDevices.h), their error
// texts, command strings and device list, and mail through the desktop's mail composer. Each play
// function keeps one device for the whole program; its completion notice reaches
// SyscallMciNotify on the main thread's task queue.
std::span<SysfuncRecord> MediaSysfuncTable();
std::span<SysfuncRecord> MailSysfuncTable();

// Stops and closes the CD device when it is open: the close's result, else 0.
uint32_t CDAudioClose();
// The same for the sequencer, under the MIDI lock.
uint32_t MIDIClose();
// The completion notice of a device: the sequencer or the CD device that finished is closed;
// any other device is ignored.
void SyscallMciNotify(uint32_t nDevice);
// Shut-down: closes both devices, and removes the copies made for mail.
void MediaSysfuncsExit();
void MailSysfuncsExit();
