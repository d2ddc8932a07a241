#pragma once

// The settings an activation reads from the user's root, in their fixed order, into the
// program-wide record (base/settings/UserSettings.h), with what each of them switches: the sound
// volumes and factors, the renderer plug-in's filter and fonts, the number and date texts, the
// known-visitor table and the network, transfer and sleep logs.
void ReadUserSettings();

// A setting's flag: true when its text begins with "1".
bool UserFlag(const char* pszSection, const char* pszName, const char* pszDef);
