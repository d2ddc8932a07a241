#pragma once

// The script system's side of the web requests of scripts: a worker thread that has an answer
// gets a script machine for the call of its routine. Installed when the machine has started;
// the removal waits for calls that run and refuses new ones, so that none outlives the machine.
void InstallHtmlAskCall();
void RemoveHtmlAskCall();
