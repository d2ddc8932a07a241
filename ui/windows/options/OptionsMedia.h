#pragma once

// The sound, video and voice pages of the options dialog. Each loads from the module that keeps
// the value where there is one, else from the stored text, and on OK stores its values and tells
// its module, so the change takes effect at once. The two voice pages that show the codec keep
// each other's codec equal while the dialog runs.
#include <cstdint>
#include <string>

#include "ui/windows/options/OptionsPage.h"

inline constexpr uint32_t kTplOptionsSnd = 106;
inline constexpr uint32_t kTplOptionsVideo = 529;
inline constexpr uint32_t kTplOptionsVoice = 516;
inline constexpr uint32_t kTplOptionsVoiceAdv0 = 527;
inline constexpr uint32_t kTplOptionsVoiceAdv1 = 528;

// ---- sound ----
inline constexpr int kOptSndMasterVolume = 1198;
inline constexpr int kOptSndSounds = 1196;
inline constexpr int kOptSndDistFactor = 1199;
inline constexpr int kOptSndStereoFactor = 1200;
inline constexpr int kOptSndDoorBell = 1197;

class COptionsSnd : public COptionsPage {
public:
    COptionsSnd() : COptionsPage(kTplOptionsSnd) {}
    void Apply() override;

    int32_t m_nDistFactor = 0;
    int32_t m_nMasterVolume = 0;
    int32_t m_bSounds = 0;
    int32_t m_nStereoFactor = 0;
    int32_t m_bDoorBell = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

// ---- video ----
inline constexpr int kOptVideoOn = 1308;
inline constexpr int kOptVideoPrompt = 1124;
inline constexpr int kOptVideoAutoSave = 1305;
inline constexpr int kOptVideoMaxToSnap = 1307;
inline constexpr int kOptVideoSnapFolder = 1306;
inline constexpr int kOptVideoQuality = 1295;
inline constexpr int kOptVideoSize = 1310;

// The size list's row of a stored width: "160" 0, "640" 2, "1024" 3, any other text 1.
int32_t VideoSizeIndex(const std::string& strWidth);
// The width a row stands for ("320" for rows out of range).
const char* VideoSizeText(int32_t nIndex);

class COptionsVideo : public COptionsPage {
public:
    COptionsVideo() : COptionsPage(kTplOptionsVideo) {}
    void Apply() override;

    int32_t m_bVideo = 0;
    int32_t m_bPrompt = 0;
    int32_t m_bAutoSave = 0;
    int32_t m_nMaxToSnap = 0;
    std::string m_strSnapFolder;
    int32_t m_nQuality = 0;
    int32_t m_nSize = 1;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

// ---- voice ----
inline constexpr int kOptVoiceOn = 1294;
inline constexpr int kOptVoicePrompt = 1124;
inline constexpr int kOptVoicePushToTalk = 1309;
inline constexpr int kOptVoiceCodec = 1295;
inline constexpr int kOptVoiceTest = 1296;

class COptionsVoice : public COptionsPage {
public:
    COptionsVoice() : COptionsPage(kTplOptionsVoice) {}
    void Apply() override;
    void OnCommand(int nId) override;

    int32_t m_nCodec = 0;
    int32_t m_bVoice = 0;
    int32_t m_bPrompt = 0;
    int32_t m_bPushToTalk = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
};

inline constexpr int kOptVoiceAdvCodec = 1008;
inline constexpr int kOptVoiceSession0 = 1009;
inline constexpr int kOptVoiceSession1 = 1010;
inline constexpr int kOptVoiceDefQualityOn = 1201;
inline constexpr int kOptVoiceDefQualityOff = 1202;
inline constexpr int kOptVoiceQuality = 1203;
inline constexpr int kOptVoiceDefAggrOn = 1207;
inline constexpr int kOptVoiceDefAggrOff = 1208;
inline constexpr int kOptVoiceAggr = 1209;

class COptionsVoiceAdv0 : public COptionsPage {
public:
    COptionsVoiceAdv0() : COptionsPage(kTplOptionsVoiceAdv0) {}
    void Apply() override;
    void OnCommand(int nId) override;

    int32_t m_nCodec = 0;
    int32_t m_nSessionType = 1;
    int32_t m_nQuality = 0;
    int32_t m_nAggressiveness = 0;
    int32_t m_bDefQuality = 0;
    int32_t m_bDefAggressiveness = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
    void AfterInit() override;
};

inline constexpr int kOptVoiceDefPlaybackOn = 1297;
inline constexpr int kOptVoiceDefPlaybackOff = 1298;
inline constexpr int kOptVoicePlayback = 1299;
inline constexpr int kOptVoiceAutoGain = 1303;
inline constexpr int kOptVoiceDefRecordOn = 1300;
inline constexpr int kOptVoiceDefRecordOff = 1301;
inline constexpr int kOptVoiceRecord = 1302;
inline constexpr int kOptVoiceAutoActivate = 1307;
inline constexpr int kOptVoiceDefThresholdOn = 1304;
inline constexpr int kOptVoiceDefThresholdOff = 1305;
inline constexpr int kOptVoiceThreshold = 1306;

// The client flags' bits this page sets.
inline constexpr uint32_t kVoiceClAutoGain = 0x8;
inline constexpr uint32_t kVoiceClAutoActivate = 0x20;

// A stored volume (hundredths of a decibel, -10000 to 0; empty for the device's default) as a
// slider position 0 to 100, and back. Whether the default is meant is told by the emptiness,
// not by the position.
int32_t VoiceVolumePosition(const std::string& strStored);
int32_t VoiceVolumeFromPosition(int32_t nPos);

class COptionsVoiceAdv1 : public COptionsPage {
public:
    COptionsVoiceAdv1() : COptionsPage(kTplOptionsVoiceAdv1) {}
    void Apply() override;
    void OnCommand(int nId) override;

    int32_t m_nPlayback = 0;
    int32_t m_nRecord = 0;
    int32_t m_nThreshold = 0;
    int32_t m_bAutoGain = 0;
    int32_t m_bAutoActivate = 0;
    int32_t m_bDefPlayback = 0;
    int32_t m_bDefRecord = 0;
    int32_t m_bDefThreshold = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
    void AfterInit() override;
};

// ---- service (its settings are not media's, but it sits with the other late pages) ----
inline constexpr uint32_t kTplOptionsService = 452;
inline constexpr int kOptSvcPorterPort = 101;
inline constexpr int kOptSvcXferPort = 1027;
inline constexpr int kOptSvcShowInternal = 1234;
inline constexpr int kOptSvcNetLog = 1235;
inline constexpr int kOptSvcSleepLog = 1237;
inline constexpr int kOptSvcXferLog = 1236;
inline constexpr int kOptSvcCommand = 1254;
inline constexpr int kOptSvcMonitor = 1253;
// The application's command that the monitor button runs.
inline constexpr uint32_t kCmdMonitorCompilerOptions = 32829;

class COptionsService : public COptionsPage {
public:
    COptionsService() : COptionsPage(kTplOptionsService) {}
    void Apply() override;
    // 1253 runs the application's monitor and compiler options (command 32829); 1254 does
    // nothing.
    void OnCommand(int nId) override;

    int32_t m_nPorterPort = 0;
    int32_t m_nXferPort = 0;
    int32_t m_bNetLog = 0;
    int32_t m_bSleepLog = 0;
    int32_t m_bShowInternal = 0;
    int32_t m_bXferLog = 0;

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
    void AfterInit() override;
};

// ---- community servers ----
inline constexpr uint32_t kTplOptionsCom = 430;
inline constexpr int kOptComURL1 = 1226;  // 1226 + n - 1: address n
inline constexpr int kOptComActive1 = 1229;  // 1228 + n: server n active

// Stores one server address product-wide (Communication). "http://" goes before an address
// without a scheme; one beginning with "http://" or "https://" in any case is kept, and an empty
// or null address becomes "http://".
void PutServerURL(const char* pszValueName, const char* pszAddress);

class COptionsCom : public COptionsPage {
public:
    COptionsCom() : COptionsPage(kTplOptionsCom) {}
    void Apply() override;
    void OnCommand(int nId) override;

    int32_t m_nActiveServer = 1;
    int32_t m_bChanged = 0;
    std::string m_strURL[3];

protected:
    void Load() override;
    void Exchange(COptionsExchange& dx) override;
    void AfterInit() override;
};
