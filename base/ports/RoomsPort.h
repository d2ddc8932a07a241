#pragma once

// The port of subsystem 7 rooms: what lower code needs of the rooms: room descriptions, groups'
// positions and kinds.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/Port.h"

class IRoomsPort {
public:
    virtual ~IRoomsPort() = default;

    // Compiles a room-description file into a stored room; -1 while no processor is installed,
    // when the caller runs the rooms' own.
    virtual int ProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                                       bool bRecalcShadows, bool bRebuildCurrent) = 0;

    // The position of a picked group, a CPolyGroup; false without the rooms.
    virtual bool GroupPosition(void* pGroup, CVector& position) = 0;
    // The type a CPolyGroup holds: 1 to 8 furniture, from 100 on things, else plain groups.
    virtual int32_t GroupType(void* pGroup) = 0;
    // The centre of a picked wall feature, a CProp; false without the rooms.
    virtual bool ItemPosition(void* pItem, CVector& position) = 0;
};

// The answers while the owner is not installed.
class CNullRoomsPort : public IRoomsPort {
public:
    int ProcessRoomDescription(const std::string&, const std::string&, bool, bool) override {
        return -1;
    }

    bool GroupPosition(void*, CVector&) override { return false; }
    int32_t GroupType(void*) override { return 0; }
    bool ItemPosition(void*, CVector&) override { return false; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IRoomsPort> InstallRoomsPort(std::shared_ptr<IRoomsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IRoomsPort> RoomsPort();
bool RoomsPortInstalled();
