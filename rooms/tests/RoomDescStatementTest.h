#pragma once

// Whole descriptions parsed into a room, with the hooks the statements reach faked: textures,
// the content store's removals, the scene.
#include <list>
#include <map>
#include <span>
#include <string>

#include "geometry/FurnitureGenerators.h"
#include "geometry/testing/SceneHooksFake.h"
#include "rooms/RoomDescHooks.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/tests/RoomDescTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace roomstest {

class CRoomDescStatementTest : public CRoomDescTest {
protected:
    CRoomDescStatementTest() {
        CRoomDescHooks hooks;
        hooks.m_fnSurfaceSize = [this](const std::string& strName, int32_t& nFaces,
                                       int32_t& nVertices) {
            auto it = m_surfaces.find(strName);
            if (it == m_surfaces.end()) return false;
            nFaces = it->second.first;
            nVertices = it->second.second;
            return true;
        };
        m_prevHooks = SetRoomDescHooks(std::move(hooks));
    }
    ~CRoomDescStatementTest() override { SetRoomDescHooks(std::move(m_prevHooks)); }

    int Parse(const std::string& strText) { return ParseIn(m_room, strText); }
    // The text stays alive for the room's sake.
    int ParseIn(CRoom& room, const std::string& strText) {
        m_texts.push_back(strText);
        int nResult = room.ParseDescription(m_texts.back().c_str());
        room.EndScan();
        return nResult;
    }
    CPRGroupDesc* Group(const char* pszName) { return GroupIn(m_room, pszName); }
    static CPRGroupDesc* GroupIn(CRoom& room, const char* pszName) {
        uint32_t nAtom = Symbols.Find(pszName);
        if (!nAtom) return nullptr;
        auto it = room.m_GroupDescs.find(int32_t(nAtom & 0xFFFF));
        return it == room.m_GroupDescs.end() ? nullptr : it->second.get();
    }

    geometrytest::CSceneHooksFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
    toolkittest::CSpaceManHooksFake m_spaces;
    std::list<std::string> m_texts;
    std::map<std::string, std::pair<int32_t, int32_t>> m_surfaces;
    CRoomDescHooks m_prevHooks;
};

}  // namespace roomstest
