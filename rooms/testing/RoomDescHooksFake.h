/*
 * Serves the same two questions through a table of hooks instead of port fakes. The constructor
 * fills the table with lambdas that log to the inherited recorder, then hands it to the base class
 * for installing.
 */
#pragma once

// The description parser's hooks, recorded: "SurfaceSize name", "ClearPartialRedraw". Surfaces answer from m_surfaces.
#include <map>
#include <utility>

#include "base/testing/CallRecorder.h"
#include "rooms/Room.h"
#include "rooms/RoomDescHooks.h"

namespace roomstest {

class CRoomDescHooksFake : public basetest::CHooksFake<CRoomDescHooks, &SetRoomDescHooks> {
public:
    CRoomDescHooksFake() {
        CRoomDescHooks hooks;
        hooks.m_fnSurfaceSize = [this](const std::string& strName, int32_t& nFaces,
                                       int32_t& nVertices) {
            m_rec.Record("SurfaceSize", strName);
            auto it = m_surfaces.find(strName);
            if (it == m_surfaces.end()) return false;
            nFaces = it->second.first;
            nVertices = it->second.second;
            return true;
        };
        hooks.m_fnClearPartialRedraw = [this] { m_rec.Record("ClearPartialRedraw"); };
        // Comes last because the table is moved away: a hook set after this would not be
        // installed.
        Install(std::move(hooks));
    }

    // Name to face count and vertex count, in that order.
    std::map<std::string, std::pair<int32_t, int32_t>> m_surfaces;
};

}  // namespace roomstest
