#pragma once

// The script system's side of the web requests of scripts: a worker thread that has an answer
// gets a script machine for the call of its routine. Open when the machine has started; the
// removal waits for calls that run and refuses new ones, so that none outlives the machine.
#include <cstdint>

#include "base/ports/ScriptPort.h"

void InstallHtmlAskCall();
void RemoveHtmlAskCall();
// Calls the FUNCTION nRoutine with the answer and nValue on the calling thread; false while
// closed.
bool HtmlAskCallRoutine(uint32_t nRoutine, const CHtmlAskValue& value, int32_t nValue);
