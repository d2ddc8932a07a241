#pragma once

// The port of subsystem 7 rooms: what lower code needs of the rooms: room descriptions, groups' positions and kinds.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IRoomsPort {
public:
    virtual ~IRoomsPort() = default;
    // [h2]
    // Compiles a room-description file into a stored room; -1 while no processor is installed,
    // when the caller runs the rooms' own.
    virtual int ProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                                       bool bRecalcShadows, bool bRebuildCurrent) = 0;
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // The position of a picked group, a CPolyGroup; false without the rooms.
    virtual bool GroupPosition(void* pGroup, CVector& position) = 0;
    // The type a CPolyGroup holds: 1 to 8 furniture, from 100 on things, else plain groups.
    virtual int32_t GroupType(void* pGroup) = 0;
    // The centre of a picked wall feature, a CProp; false without the rooms.
    virtual bool ItemPosition(void* pItem, CVector& position) = 0;
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullRoomsPort : public IRoomsPort {
public:
    // [h2]
    int ProcessRoomDescription(const std::string&, const std::string&, bool, bool) override {
        return -1;
    }
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    bool GroupPosition(void*, CVector&) override { return false; }
    int32_t GroupType(void*) override { return 0; }
    bool ItemPosition(void*, CVector&) override { return false; }
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IRoomsPort> InstallRoomsPort(std::shared_ptr<IRoomsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IRoomsPort> RoomsPort();
bool RoomsPortInstalled();
