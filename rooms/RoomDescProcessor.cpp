/*
 * Turns a room description file into a stored room by loading it into a temporary room, storing
 * that under the name the description gave it, and tying the place's atom to that name.
 */
#include "rooms/RoomDescProcessor.h"

#include <memory>

#include "base/ports/ScenePort.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"

int ProcessRoomDescriptionFile(const std::string& strFile, const std::string& strPlace,
                               bool bRecalcShadows, bool bRebuildCurrent) {
    auto pRoom = std::make_unique<CRoom>();
    std::string strName;
    if (!pRoom->LoadDescription(strFile, nullptr, bRecalcShadows ? 2 : 1, strName, kRoomMaxName,
                                nullptr))
        return 1;
    SpacesPort()->StoreRoom(pRoom->m_strName, *pRoom, CRoomFileLists{});
    // The name is copied because the room is freed before registration and rebuilding.
    std::string strRoom = pRoom->m_strName;
    pRoom.reset();
    ShellPort()->RegisterPlace(Symbols.Add(strPlace.c_str()), strRoom);
    if (bRebuildCurrent) ScenePort()->RebuildCurrentRoom(strRoom);
    return 1;
}
