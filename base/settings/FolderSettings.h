#pragma once

// The folder settings of the utility library (Ovutil): folders kept under "Directories", checked
// when they are read. A folder that does not exist is reported with the program's box.
#include <string>

// Directories\<name>, with a trailing separator. Empty: the default when one is given, else the
// base folder, unchecked. A folder that does not exist is reported (".Invalid directory '%s' for
// '%s'", an OK box only shown with ShowInternal) and gives an empty text when bEmptyOnError is
// set, else the base folder.
std::string GetDirSetting(const char* pszName, const char* pszDefault, bool bEmptyOnError);
// Stores the drive (at most 2 characters) and the folder (at most 256) of a Windows-style path as
// Directories\<name>.
bool PutDirSettingOfPath(const char* pszName, const char* pszPath);
