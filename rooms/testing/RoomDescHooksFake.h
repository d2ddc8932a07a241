#pragma once

// The description parser's hooks, recorded: "SurfaceSize name", "StoreRoom name",
// "ClearPartialRedraw", "CountGenerator keyword n". Surfaces answer from m_surfaces; the
// generators count m_nGenPolys polygons and m_nGenVertices vertices.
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
        hooks.m_fnStoreRoom = [this](CRoom* pRoom) {
            m_rec.Record("StoreRoom", pRoom->m_strName);
            return m_nStoreResult;
        };
        hooks.m_fnClearPartialRedraw = [this] { m_rec.Record("ClearPartialRedraw"); };
        hooks.m_fnCountGenerator = [this](int32_t nKeyword, std::span<const double> values,
                                          int32_t& nVertices) {
            m_rec.Record("CountGenerator", nKeyword, int(values.size()));
            nVertices = m_nGenVertices;
            return m_nGenPolys;
        };
        Install(std::move(hooks));
    }

    std::map<std::string, std::pair<int32_t, int32_t>> m_surfaces;
    int m_nStoreResult = 1;
    int32_t m_nGenPolys = 0;
    int32_t m_nGenVertices = 0;
};

}  // namespace roomstest
