#pragma once

// The rooms' answers to lower code, installed by the rooms' start-up.
#include "base/ports/RoomsPort.h"

class CRoomsPortImpl : public CNullRoomsPort {
public:
    int ProcessRoomDescription(const std::string& strFile, const std::string& strPath, bool bRecalcShadows, bool bRebuildCurrent) override;

    bool GroupPosition(void* pGroup, CVector& position) override;
    int32_t GroupType(void* pGroup) override;
    bool ItemPosition(void* pItem, CVector& position) override;
};

void InstallRoomsOwnPort();
void RemoveRoomsPort();
