/*
 * Answers the description parser's questions about surfaces and takes its redraw notice, by
 * replacing one function on each of two port fakes. Both functions write to the same recorder, so
 * the log shows their calls in the order they came, across the two ports.
 */
#pragma once

// What the description parser needs of the agency and the scene, on the recording fakes of
// their ports, recorded: "SurfaceSize name", "ClearPartialRedraw". Surfaces answer from m_surfaces.
#include <map>
#include <utility>

#include "base/testing/CallRecorder.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "rooms/Room.h"

namespace roomstest {

class CRoomDescFake {
public:
    CRoomDescFake()
        : m_spaces(), m_scene() {
        m_spaces.Own(&basetest::CSpacesPortFake::m_fnSurfaceSize) =
            [this](const std::string& strName, int32_t& nFaces, int32_t& nVertices) {
                m_rec.Record("SurfaceSize", strName);
                auto it = m_surfaces.find(strName);
                // A name that isn't in the map fails and leaves both counts unchanged, though the
                // question is already logged.
                if (it == m_surfaces.end()) return false;
                nFaces = it->second.first;
                nVertices = it->second.second;
                return true;
            };
        m_scene.Own(&basetest::CScenePortFake::m_fnClearPartialRedraw) = [this] {
            m_rec.Record("ClearPartialRedraw");
        };
    }
    CRoomDescFake(const CRoomDescFake&) = delete;
    CRoomDescFake& operator=(const CRoomDescFake&) = delete;

    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    // Face count first, vertex count second: {12, 8} answers 12 faces and 8 vertices.
    std::map<std::string, std::pair<int32_t, int32_t>> m_surfaces;

private:
    basetest::CCallRecorder m_rec;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CScenePortFake> m_scene;
};

}  // namespace roomstest
