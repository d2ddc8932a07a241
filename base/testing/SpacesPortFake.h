#pragma once

// A recording fake of the spaces port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/SpacesPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CSpacesPortFake : public CNullSpacesPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    std::function<std::optional<CRoomChoice>(const std::string&)> m_fnRoomChoiceDlg;
    std::function<void(const std::string&, const CRoomChoice&)> m_fnWriteSpaceRecord;
    std::function<bool()> m_fnHouseInfoPage;
    std::function<bool()> m_fnRemoteLeaveQuestion;
    std::function<void(const std::string&)> m_fnEnterSpace;
    std::function<std::string()> m_fnCurrentSpaceGuid;
    std::function<void()> m_fnAccessDlg;
    std::function<void()> m_fnLightingDlg;
    std::function<std::optional<std::vector<CUIActor>>(bool, bool)> m_fnSpaceActors;
    std::function<std::shared_ptr<void>(const std::string&, bool, int32_t,
                                        const std::optional<std::string>&)>
        m_fnOpenShowcase;
    std::function<std::filesystem::path(const std::string&, bool, bool)> m_fnPicturePath;

    std::optional<CRoomChoice> RoomChoiceDlg(const std::string& strGuid) override {
        m_rec.Record("RoomChoiceDlg", strGuid);
        return m_fnRoomChoiceDlg ? m_fnRoomChoiceDlg(strGuid)
                                 : CNullSpacesPort::RoomChoiceDlg(strGuid);
    }
    void WriteSpaceRecord(const std::string& strGuid, const CRoomChoice& choice) override {
        m_rec.Record("WriteSpaceRecord", strGuid, choice.m_nSpaceFlags);
        if (m_fnWriteSpaceRecord) m_fnWriteSpaceRecord(strGuid, choice);
    }
    bool HouseInfoPage() override {
        m_rec.Record("HouseInfoPage");
        return m_fnHouseInfoPage ? m_fnHouseInfoPage() : CNullSpacesPort::HouseInfoPage();
    }
    bool RemoteLeaveQuestion() override {
        m_rec.Record("RemoteLeaveQuestion");
        return m_fnRemoteLeaveQuestion ? m_fnRemoteLeaveQuestion()
                                       : CNullSpacesPort::RemoteLeaveQuestion();
    }
    void EnterSpace(const std::string& strGuid) override {
        m_rec.Record("EnterSpace", strGuid);
        if (m_fnEnterSpace) m_fnEnterSpace(strGuid);
    }
    std::string CurrentSpaceGuid() override {
        m_rec.Record("CurrentSpaceGuid");
        return m_fnCurrentSpaceGuid ? m_fnCurrentSpaceGuid() : CNullSpacesPort::CurrentSpaceGuid();
    }
    void AccessDlg() override {
        m_rec.Record("AccessDlg");
        if (m_fnAccessDlg) m_fnAccessDlg();
    }
    void LightingDlg() override {
        m_rec.Record("LightingDlg");
        if (m_fnLightingDlg) m_fnLightingDlg();
    }
    std::optional<std::vector<CUIActor>> SpaceActors(bool bVisitors, bool bServants) override {
        m_rec.Record("SpaceActors", bVisitors, bServants);
        return m_fnSpaceActors ? m_fnSpaceActors(bVisitors, bServants)
                               : CNullSpacesPort::SpaceActors(bVisitors, bServants);
    }
    std::shared_ptr<void> OpenShowcase(const std::string& strName, bool bMature, int32_t nIndex,
                                       const std::optional<std::string>& sub) override {
        m_rec.Record("OpenShowcase", strName, bMature, nIndex, sub.value_or("-"));
        return m_fnOpenShowcase ? m_fnOpenShowcase(strName, bMature, nIndex, sub)
                                : CNullSpacesPort::OpenShowcase(strName, bMature, nIndex, sub);
    }
    std::filesystem::path PicturePath(const std::string& strName, bool bJpeg,
                                      bool bSystem) override {
        m_rec.Record("PicturePath", strName, bJpeg, bSystem);
        return m_fnPicturePath ? m_fnPicturePath(strName, bJpeg, bSystem)
                               : CNullSpacesPort::PicturePath(strName, bJpeg, bSystem);
    }
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
