#pragma once

// Sections that record their operations instead of drawing ("Build wall 2 temp 0"), a trace
// log of the test's own to read the room's log lines from, and a room made of square regions.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/LogFile.h"
#include "rooms/Room.h"
#include "testsupport/TempFolder.h"

namespace roomstest {

// Shared by the recording sections of one test, in call order.
using CSectionLog = std::vector<std::string>;

template <class Base>
class CRecordingSection : public Base {
public:
    CRecordingSection(CSectionLog& log, int32_t nBuildResult = 0)
        : m_log(log), m_nBuildResult(nBuildResult) {}

    int32_t Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) override {
        this->m_pRoom = pRoom;
        this->m_nIndex = nIndex;
        m_log.push_back("Build " + Kind() + " " + std::to_string(nIndex) + " temp " +
                        std::to_string(bTemp));
        return m_nBuildResult;
    }
    int32_t CalcShadowMap(CRoom*, int32_t nIndex) override {
        m_log.push_back("CalcShadowMap " + Kind() + " " + std::to_string(nIndex));
        return 1;
    }
    std::string ShadowMapName(CRoom*, int32_t nIndex) override {
        return "smap " + Kind() + std::to_string(nIndex);
    }
    int32_t CreateTextures(CRoom*, int32_t) override { return 1; }
    std::string PieceName(CRoom*, int32_t nIndex) override {
        return "piece " + Kind() + std::to_string(nIndex);
    }

private:
    std::string Kind() const {
        switch (this->m_nType) {
        case kSurfaceWall: return "wall";
        case kSurfaceFloor: return "floor";
        case kSurfaceCeiling: return "ceiling";
        default: return "?";
        }
    }
    CSectionLog& m_log;
    int32_t m_nBuildResult;
};

using CRecordingWall = CRecordingSection<CWall>;
using CRecordingFloor = CRecordingSection<CFloor>;
using CRecordingCeiling = CRecordingSection<CCeiling>;

// The trace log written into a folder of the test; Lines() are those written since the start.
class CTraceLogCapture {
public:
    CTraceLogCapture() {
        m_previousReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) -> std::string {
                if (std::string(pszSection) == "Directories" && std::string(pszName) == "DebugLog")
                    return m_folder.Path().string();
                return pszDef ? pszDef : "";
            });
        m_previousLog = SetProgramLog(
            EProgramLog::Error,
            std::make_shared<CLogFile>("trace.log", kLogNoStamp, true, kLogMaxAtOpen,
                                       kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
        m_nStart = Read().size();
    }
    ~CTraceLogCapture() {
        SetProgramLog(EProgramLog::Error, std::move(m_previousLog));
        SetSettingsReader(std::move(m_previousReader));
    }
    CTraceLogCapture(const CTraceLogCapture&) = delete;
    CTraceLogCapture& operator=(const CTraceLogCapture&) = delete;

    std::string Text() const { return Read().substr(m_nStart); }
    bool Has(const std::string& strLine) const {
        return Text().find(strLine) != std::string::npos;
    }

private:
    std::string Read() const {
        std::ifstream in(m_folder.Path() / "trace.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    testsupport::CTempFolder m_folder{"trace"};
    SettingsReader m_previousReader;
    std::shared_ptr<CLogFile> m_previousLog;
    size_t m_nStart = 0;
};

// Appends a region over four new room vertices at the corners of the rectangle, counter-clockwise
// seen from above, and prepares it; the region's number.
inline int32_t AddRectRegion(CRoom& room, float x0, float z0, float x1, float z1) {
    int32_t nFirst = int32_t(room.m_pVertices.size());
    for (auto [x, z] : {std::pair{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}})
        room.m_pVertices.push_back(CVector{x, 0.0f, z});
    CRegion region;
    region.m_pnVertex = {nFirst, nFirst + 1, nFirst + 2, nFirst + 3};
    region.Prepare(room.m_pVertices);
    room.m_pRegions.push_back(std::move(region));
    room.m_nRegions = int32_t(room.m_pRegions.size());
    return room.m_nRegions - 1;
}

}  // namespace roomstest
