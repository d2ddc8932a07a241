#pragma once

// Whole descriptions parsed into a room, with what the statements reach faked: textures, the
// content store's removals and surfaces, the scene.
#include <list>
#include <map>
#include <span>
#include <string>

#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/FurnitureGenerators.h"
#include "geometry/testing/SceneFake.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/tests/RoomDescTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace roomstest {

class CRoomDescStatementTest : public CRoomDescTest {
protected:
    CRoomDescStatementTest() {
        m_agency.Own(&basetest::CSpacesPortFake::m_fnSurfaceSize) =
            [this](const std::string& strName, int32_t& nFaces, int32_t& nVertices) {
                auto it = m_surfaces.find(strName);
                if (it == m_surfaces.end()) return false;
                nFaces = it->second.first;
                nVertices = it->second.second;
                return true;
            };
    }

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

    geometrytest::CSceneFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
    toolkittest::CSpaceManHooksFake m_spaces;
    std::list<std::string> m_texts;
    std::map<std::string, std::pair<int32_t, int32_t>> m_surfaces;
    // The agency's surface sizes; last, so that it joins a spaces port fake installed above.
    basetest::CPortFake<basetest::CSpacesPortFake> m_agency;
};

}  // namespace roomstest
