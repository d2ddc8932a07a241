#pragma once

// Files dropped from the desktop onto the main frame: each goes to what lies under the drop
// point (another user's actor, a servant, a visitor, a piece of furniture), to the visited host,
// or becomes a thing of the own house. The logic runs over IFrameDropServices; the running
// program's services are MakeFrameDropServices. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What lies under a drop point.
struct CDropItem {
    enum class EKind { None, Actor, Furniture, Other };
    EKind nKind = EKind::None;
    void* pItem = nullptr;
    bool bOwnActor = false;
    bool bServant = false;
    // A furniture group's number.
    int32_t nGroup = -1;
};

// A script routine's answer: NIL or TRUE goes on, FALSE (or another type) skips the file.
enum class EDropAnswer { GoOn, Skip };

class IFrameDropServices {
public:
    virtual ~IFrameDropServices() = default;
    virtual bool ShiftDown() = 0;
    // 0 to nRange - 1.
    virtual int32_t Random(int32_t nRange) = 0;
    // Only a plain local file is taken.
    virtual bool PlainLocalFile(const std::string& strPath) = 0;
    // A desktop link to the file in the house's link folder; its path, nothing when none was made.
    virtual std::optional<std::string> CreateLink(const std::string& strPath) = 0;
    virtual CDropItem ItemAt(int32_t x, int32_t y) = 0;
    // The actor's drop routine; nothing when it has none.
    virtual std::optional<EDropAnswer> ActorDropRoutine(void* pActor, const std::string& strPath) = 0;
    virtual void ServantHook(void* pActor, const std::string& strPath) = 0;
    // The file-offer dialog for the file to the visitor's actor.
    virtual void OfferFile(void* pActor, const std::string& strPath) = 0;
    // "__FurnDropTarget" when the source store holds it; GoOn without it.
    virtual EDropAnswer FurnitureDropTarget(void* pGroup, const std::string& strPath, int32_t x,
                                            int32_t y) = 0;
    virtual bool Visiting() = 0;
    virtual uint32_t VisitRights() = 0;
    // Question 1149 with the path; true on OK.
    virtual bool AskSendToHost(const std::string& strPath) = 0;
    // The file to the visited host, to be placed at the point.
    virtual void SendToHost(const std::string& strPath, int32_t x, int32_t y) = 0;
    virtual void Problem(int32_t nId) = 0;
    // The "ExtDropHook" routine; GoOn without one.
    virtual EDropAnswer ExtDropHook(const std::string& strPath, int32_t x, int32_t y) = 0;
    // The file copied into the house and placed as a thing at the point.
    virtual void AddThing(const std::string& strPath, int32_t x, int32_t y) = 0;
    virtual void Trace(const std::string& strLine) = 0;
};

// The visit right that lets a visitor drop files into the host's house.
inline constexpr uint32_t kVisitRightDropFiles = 0x100;
inline constexpr int32_t kDropAskString = 1149;
inline constexpr int32_t kDropRefusedProblem = 865;
// The link's name begins with this string's text.
inline constexpr int32_t kDropLinkPrefixString = 931;
// Names longer than this are not taken.
inline constexpr size_t kDropPathMax = 260;
// The group numbers of furniture; groups from it on are not furniture.
inline constexpr int32_t kFurnitureGroupLimit = 100;

// The files in drop order at the point (3-D view coordinates).
void HandleDroppedFiles(const std::vector<std::string>& files, int32_t x, int32_t y,
                        IFrameDropServices& services);

// The link file's path for the file: the folder, the prefix and the file's title made a valid
// name, ".LNK"; nothing when no valid name is left.
std::optional<std::string> DropLinkPath(const std::string& strFolder, const std::string& strPrefix,
                                        const std::string& strPath);

std::unique_ptr<IFrameDropServices> MakeFrameDropServices();
