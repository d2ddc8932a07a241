#pragma once

// A scene test's surroundings: the trace log captured, settings answered from a table (the rest
// by their defaults), the error boxes recorded, and the actors and shell ports as recording fakes.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/ports/Port.h"
#include "base/ports/SpacesPort.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Scene.h"

namespace scenetest {

using Settings = std::map<std::string, std::string>;

// A room of one region: a 400 x 400 floor of palette colour 9 and no walls.
inline constexpr const char* kFloorOnlyRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\n"
    "VERTEX D, 0, 0, 400\n"
    "MATERIAL Wood PALIDX 9\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "FLOOR A, B, C, D PAINT Wood NOSMAP\n";

// The spaces' room loader for tests: every room is the description in the file at strPath.
inline auto RoomDescriptionLoader(std::string strPath) {
    return [strPath = std::move(strPath)](CRoom* pRoom, const std::string&, bool) {
        std::string strName;
        return pRoom->LoadDescription(strPath, nullptr, 1, strName, kRoomMaxName, nullptr)
                   ? ERoomLoad::Loaded
                   : ERoomLoad::Damaged;
    };
}

class CSceneEnv {
public:
    explicit CSceneEnv(Settings settings = {})
        : m_settings(std::move(settings)) {
        m_previous = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) {
                auto it = m_settings.find(pszName);
                if (it != m_settings.end()) return it->second;
                return m_previous ? m_previous(pszSection, pszName, pszDef)
                                  : std::string(pszDef ? pszDef : "");
            });
        m_boxes.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                    [this](const std::string& strText, const std::string&, uint32_t) {
                        m_reports.push_back(strText);
                        return 1;
                    });
        SceneState() = CSceneState{};
    }
    ~CSceneEnv() {
        SetMainTick(0);
        SetSettingsReader(std::move(m_previous));
    }
    CSceneEnv(const CSceneEnv&) = delete;
    CSceneEnv& operator=(const CSceneEnv&) = delete;

    // The error boxes shown since the last call.
    std::vector<std::string> TakeReports() { return std::exchange(m_reports, {}); }

    roomstest::CTraceLogCapture m_trace;
    std::shared_ptr<basetest::CActorsPortFake> m_pActors =
        std::make_shared<basetest::CActorsPortFake>();
    CScopedPort<IActorsPort> m_actors{&InstallActorsPort, m_pActors};
    std::shared_ptr<basetest::CShellPortFake> m_pShell =
        std::make_shared<basetest::CShellPortFake>();
    CScopedPort<IShellPort> m_shell{&InstallShellPort, m_pShell};

private:
    std::map<std::string, std::string> m_settings;
    SettingsReader m_previous;
    basetest::CPortFake<basetest::CToolkitPortFake> m_boxes;
    std::vector<std::string> m_reports;
};

}  // namespace scenetest
