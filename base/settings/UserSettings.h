#pragma once

// The settings an activated user brings along: read once per activation, in one go, from the
// user's own root, and kept here for the modules that test them. Readers take a copy, so a
// reader on another thread never sees half of one user's values and half of another's.
#include <string>

struct CUserSettings {
    bool m_bBusyWindow = true;
    bool m_bAdvancedUser = false;
    bool m_bDebugger = false;
    bool m_bUseXferCache = true;
    bool m_bHouseWnd = false;
    bool m_bXferMon = true;
    bool m_bWaitAnim = true;
    bool m_bSmallScope = false;  // cleared while WaitAnim is on
    bool m_bTransitUI = false;
    bool m_bShowNames = false;
    bool m_bHiQThumbs = true;
    int m_nXferQuality = 65;
    bool m_bShowMenu = false;
    bool m_bAnimPhysics = false;
    bool m_bShowInternal = false;  // chat lines beginning with "." or "!" run as script text
    bool m_bCDMode = false;
    int m_nMsgCleanInterval = 30000;
    int m_nTimeOut = 300000;    // Communication
    int m_nPingTimeOut = 3000;  // Communication
    bool m_bShortNameCD = true;
    bool m_bSmallThumbs = false;
    bool m_bNoFilter = false;
    bool m_bAltShortcuts = false;
    double m_dCamMove = 1.0;
    bool m_bAllowRemoteURLOpen = true;
    bool m_bTelegrams = true;
    bool m_bActorAutoAcquire = true;
    float m_fMasterVolume = 1.0f;
    float m_fDistFactor = 1.0f;
    float m_fStereoFactor = 1.0f;
    bool m_bSounds = false;
    bool m_bDoorBell = true;
    bool m_bXferVis = true;
    bool m_bUseBalloons = true;
    std::string m_strTimeFormat = "%m/%d/%y %I:%M %p";  // at most 63 characters
    int m_nDimValue = 3;
    char m_chDecimal = '.';
    char m_chThousand = ',';
    std::string m_strShortDate = "M/d/yy";  // at most 15 characters
};

inline constexpr size_t kUserTimeFormatMax = 63;
inline constexpr size_t kUserShortDateMax = 15;

// A copy of the record as the last activation left it (the defaults before any).
CUserSettings UserSettings();
void SetUserSettings(const CUserSettings& settings);
