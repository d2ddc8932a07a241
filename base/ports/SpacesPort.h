#pragma once

// The port of subsystem 11 spaces: what lower code needs of the spaces, the agency and the content store: the current space, item folders and files, things and furniture groups of a space.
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
#include <filesystem>
#include <optional>

#include "base/ports/UIFuncTypes.h"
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

class ISpacesPort {
public:
    virtual ~ISpacesPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // ---- what the user-interface functions reach of the spaces, on the main thread ----
    // The room choice dialog for the space of that GUID; nothing when cancelled.
    virtual std::optional<CRoomChoice> RoomChoiceDlg(const std::string& strGuid) = 0;
    virtual void WriteSpaceRecord(const std::string& strGuid, const CRoomChoice& choice) = 0;
    // Offers the community house-info page; its answer.
    virtual bool HouseInfoPage() = 0;
    // The remote-leave question before entering a space; true to go on.
    virtual bool RemoteLeaveQuestion() = 0;
    virtual void EnterSpace(const std::string& strGuid) = 0;
    // The current space's GUID; empty without one.
    virtual std::string CurrentSpaceGuid() = 0;
    virtual void AccessDlg() = 0;
    virtual void LightingDlg() = 0;
    // The names of the current space's actors chosen by the flags; nothing without a valid
    // space.
    virtual std::optional<std::vector<CUIActor>> SpaceActors(bool bVisitors, bool bServants) = 0;
    // The showcase opener: the window's object, null on failure.
    virtual std::shared_ptr<void> OpenShowcase(const std::string& strName, bool bMature,
                                               int32_t nIndex,
                                               const std::optional<std::string>& sub) = 0;
    // The content store's host path of a picture item (JPEG or bitmap, from the system folders
    // for "__" names); empty when there is none.
    virtual std::filesystem::path PicturePath(const std::string& strName, bool bJpeg,
                                              bool bSystem) = 0;
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullSpacesPort : public ISpacesPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    std::optional<CRoomChoice> RoomChoiceDlg(const std::string&) override { return std::nullopt; }
    void WriteSpaceRecord(const std::string&, const CRoomChoice&) override {}
    bool HouseInfoPage() override { return false; }
    bool RemoteLeaveQuestion() override { return true; }
    void EnterSpace(const std::string&) override {}
    std::string CurrentSpaceGuid() override { return {}; }
    void AccessDlg() override {}
    void LightingDlg() override {}
    std::optional<std::vector<CUIActor>> SpaceActors(bool, bool) override { return std::nullopt; }
    std::shared_ptr<void> OpenShowcase(const std::string&, bool, int32_t,
                                       const std::optional<std::string>&) override {
        return nullptr;
    }
    std::filesystem::path PicturePath(const std::string&, bool, bool) override { return {}; }
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISpacesPort> SpacesPort();
bool SpacesPortInstalled();
