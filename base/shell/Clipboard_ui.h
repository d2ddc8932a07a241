#pragma once

#include <string>

// The clipboard of the toolkit (its port's PutOnClipboard): a 1252 text goes on it as UTF-8
// plain text, on the main thread (through the main task queue). False when it cannot be opened.
bool PutTextOnClipboard(const std::string& strText);
