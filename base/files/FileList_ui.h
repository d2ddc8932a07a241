#pragma once

class wxItemContainer;

// The file list of the tool library (Misctool) that fills a toolkit control.

// Adds the title (the name without its extension) of every file of the search pattern, as
// DirToStrArray lists them, to the combo box or list; it is emptied first unless bAppend.
// Answers the number added; an exception traces "C DirToCombo\n".
int DirToCombo(const char* pszPattern, wxItemContainer* pCombo, bool bAppend);
