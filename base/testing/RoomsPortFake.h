#pragma once

// A recording fake of the rooms port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/RoomsPort.h"
#include "base/testing/CallRecorder.h"















namespace basetest {

class CRoomsPortFake : public CNullRoomsPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CRoomsPortFake();
    ~CRoomsPortFake() override;
    CCallRecorder m_rec;

    std::function<int(const std::string&, const std::string&, bool, bool)>
        m_fnProcessRoomDescription;

    int ProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                               bool bRecalcShadows, bool bRebuildCurrent) override {
        m_rec.Record("ProcessRoomDescription", strFile, strPath, int(bRecalcShadows),
                     int(bRebuildCurrent));
        return m_fnProcessRoomDescription
                   ? m_fnProcessRoomDescription(strFile, strPath, bRecalcShadows, bRebuildCurrent)
                   : CNullRoomsPort::ProcessRoomDescription(strFile, strPath, bRecalcShadows,
                                                            bRebuildCurrent);
    }












    std::function<bool(void* pGroup, CVector& position)> m_fnGroupPosition;
    std::function<int32_t(void* pGroup)> m_fnGroupType;
    std::function<bool(void* pItem, CVector& position)> m_fnItemPosition;
    bool GroupPosition(void* pGroup, CVector& position) override {
        m_rec.Record("GroupPosition");
        return m_fnGroupPosition ? m_fnGroupPosition(pGroup, position)
                                 : CNullRoomsPort::GroupPosition(pGroup, position);
    }
    int32_t GroupType(void* pGroup) override {
        m_rec.Record("GroupType");
        return m_fnGroupType ? m_fnGroupType(pGroup) : CNullRoomsPort::GroupType(pGroup);
    }
    bool ItemPosition(void* pItem, CVector& position) override {
        m_rec.Record("ItemPosition");
        return m_fnItemPosition ? m_fnItemPosition(pItem, position)
                                : CNullRoomsPort::ItemPosition(pItem, position);
    }

};

}  // namespace basetest
