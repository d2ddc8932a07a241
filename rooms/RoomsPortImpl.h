#pragma once

// The rooms' answers to lower code, installed by the rooms' start-up.
#include "base/ports/RoomsPort.h"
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

class CRoomsPortImpl : public CNullRoomsPort {
public:
    // [h2]
    int ProcessRoomDescription(const std::string& strFile, const std::string& strPath, bool bRecalcShadows, bool bRebuildCurrent) override;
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
    bool GroupPosition(void* pGroup, CVector& position) override;
    int32_t GroupType(void* pGroup) override;
    bool ItemPosition(void* pItem, CVector& position) override;
    // [h8 end]
};

void InstallRoomsPort();
void RemoveRoomsPort();
