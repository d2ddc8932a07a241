#pragma once

// The logic of the actor card without a display: its four uses (talk window, information card,
// visitor confirmation, question card), the caption lines, the layout, the portrait's animation
// and the commands with what they send. The window that shows a card (actors_world_ui) holds one
// of these and paints what it answers. The card holds its actor by the live-actor registry and
// checks it before every use, so a card outlives its actor safely. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CActor;

// Controls and timers of the card.
inline constexpr int32_t kCardEditId = 1418;
inline constexpr int32_t kCardBubbleId = 1420;
inline constexpr int32_t kCardOkId = 1;
inline constexpr int32_t kCardSecondId = 2;
inline constexpr int32_t kCardTalkButtonId = 125;
inline constexpr int32_t kCardInfoPageId = 1430;
inline constexpr int32_t kCardSiteId = 1192;
inline constexpr int32_t kCardAnswerId = 1426;
inline constexpr int32_t kCardConfirmTimer = 2;
inline constexpr int32_t kCardAnimTimer = 16388;
inline constexpr int32_t kCardAnimMs = 100;
// User messages of the card.
inline constexpr uint32_t kCardMsgBubble = 1267;
inline constexpr uint32_t kCardMsgZero1 = 0x4ED;
inline constexpr uint32_t kCardMsgZero2 = 0x4EF;

inline constexpr int32_t kCardWidth = 400;
inline constexpr int32_t kCardTallHeight = 280;
inline constexpr int32_t kCardHeight = 235;
inline constexpr int32_t kCardX = 100;
inline constexpr int32_t kCardY = 100;
inline constexpr int32_t kCardMinWidth = 160;
inline constexpr int32_t kCardMinHeight = 50;
inline constexpr int32_t kCardMargin = 7;
inline constexpr int32_t kPortraitWidth = 128;
inline constexpr int32_t kPortraitHeight = 192;
inline constexpr int32_t kPortraitMinHeight = 20;

// Modal end codes.
inline constexpr int kCardEndFirst = 1;
inline constexpr int kCardEndSecond = 0;
inline constexpr int kCardEndClosed = 2;

// Resource strings of the card.
inline constexpr uint32_t kCardStrYes = 735;
inline constexpr uint32_t kCardStrNo = 736;
inline constexpr uint32_t kCardStrOf = 815;
inline constexpr uint32_t kCardStrHost = 826;
inline constexpr uint32_t kCardStrOwner = 827;
inline constexpr uint32_t kCardStrCarried = 864;
inline constexpr uint32_t kCardStrServant = 922;
inline constexpr uint32_t kCardStrAsks = 927;
inline constexpr uint32_t kCardStrAnswerBelow = 928;
inline constexpr uint32_t kCardStrInfoPage = 961;
inline constexpr uint32_t kCardStrSite = 962;
inline constexpr uint32_t kCardStrNoConnection = 1115;
inline constexpr uint32_t kCardStrWhisperTo = 32792;

// Visit messages the card and the whisper dialog send.
inline constexpr int32_t kMgWhisper = 23;
inline constexpr int32_t kMgAns = 53;
inline constexpr int32_t kMgLAns = 105;

enum class ECardKind { Talk, Info, Confirm, Question };

// A question a peer asked, as the main frame hands it over: the asker (may be null), the
// connection it came on, the question, the id the answer names, the answer kind (below 0: an
// answer is asked for) and the choices (none: a free text).
struct CCardQuestion {
    CActor* m_pAsker = nullptr;
    void* m_pConnection = nullptr;
    std::string m_strQuestion;
    std::string m_strId;
    int32_t m_nAnswerKind = -1;
    std::vector<std::string> m_choices;
};

struct CCardRect {
    int32_t l = 0, t = 0, r = 0, b = 0;
    int32_t Width() const { return r - l; }
    int32_t Height() const { return b - t; }
    bool operator==(const CCardRect&) const = default;
};

// Where everything of the card goes in a client area; empty rectangles are not shown.
struct CCardLayout {
    CCardRect m_frame;    // the picture frame
    CCardRect m_picture;  // the portrait inside it
    CCardRect m_text;     // caption lines
    CCardRect m_ok, m_second, m_infoPage, m_site;
    CCardRect m_answer;    // the answer edit or list
    CCardRect m_question;  // the framed question text
};

// What a command leaves for the window to do.
struct CCardOutcome {
    std::optional<int> m_endCode;     // the modal loop ends with it
    bool m_bEnableMainFrame = false;  // re-enable and activate the main frame first
    bool m_bClearEdit = false;        // the talk button empties the edit field
    bool m_bDestroy = false;          // a talk window goes
    std::string m_strNavigate;        // a URL to show in browser mode once the loop ended
};

// The clock and random numbers the animation draws; tests script them.
struct CCardSources {
    std::function<uint32_t()> fnTicks;
    std::function<int32_t()> fnRandom;
};

class CInfoCard {
public:
    // For an actor: with a text (the visitor confirmation) or none; bInfo: the information card.
    CInfoCard(CActor* pActor, std::optional<std::string> text, bool bInfo);
    // From a question a peer asked.
    explicit CInfoCard(const CCardQuestion& question);

    ECardKind Kind() const { return m_kind; }
    // The actor while it lives; null once it has gone (or for a question without asker).
    CActor* Actor() const;
    bool HasActor() const { return m_pActor != nullptr; }
    bool ActorGone() const { return m_pActor && !Actor(); }
    bool Servant() const { return m_bServant; }
    const std::vector<std::string>& CaptionLines() const { return m_captions; }
    const CCardQuestion& Question() const { return m_question; }
    int32_t TalkIndex() const { return m_nTalkIndex; }
    void SetTalkIndex(int32_t nIndex) { m_nTalkIndex = nIndex; }
    // The window's height and whether it may grow beyond its first size.
    int32_t Height() const;
    bool SizeLimited() const;
    // The buttons of this card, in their order (ids), and the resource texts of those that
    // have one (0: the plain "OK").
    std::vector<int32_t> Buttons() const;
    // The question card's title: the asker's qualified name and text 927.
    std::string QuestionTitle() const;

    // The layout of a client area, with the buttons' sizes (width, height) by id.
    CCardLayout Layout(
        int32_t nClientW, int32_t nClientH,
        const std::function<std::pair<int32_t, int32_t>(int32_t)>& fnButtonSize) const;

    // The portrait's height for the off-screen render: the bounding box height, at least 20.
    float PortraitHeight() const { return m_fPortraitHeight; }
    // Renders the actor into the picture (16-bit, its header and bits); false when nothing was
    // rendered (the picture stays as it was).
    bool RenderPortrait(uint8_t* pHeader, uint8_t* pBits);

    // One animation tick: false when the actor has gone (the card closes). Otherwise the head
    // swing or the eyes move, the actor's parts are updated.
    bool AnimationTick(const CCardSources& sources);
    float HeadSwing() const { return m_fHeadSwing; }
    bool HasEyelids() const { return m_anEyeJoint[2] >= 0 && m_anEyeJoint[3] >= 0; }

    // A command of a control (or the close box: kCardEndClosed as id 0, see OnClose).
    CCardOutcome OnCommand(int32_t nId, int32_t nListIndex, const std::string& strAnswerText);
    CCardOutcome OnClose() const;
    // The time-out of the visitor confirmation: command 2.
    CCardOutcome OnConfirmTimeout() { return OnCommand(kCardSecondId, -1, {}); }

    // The two animation states all cards share.
    static void ResetSharedState();
    static bool SwingUp();

private:
    void InitForActor(CActor* pActor);
    void BuildCaptions(const std::optional<std::string>& text);
    void FindEyes();

    ECardKind m_kind = ECardKind::Talk;
    CActor* m_pActor = nullptr;
    uint32_t m_nActorHandle = 0;
    int32_t m_nTalkIndex = -1;
    bool m_bServant = false;
    bool m_bHasText = false;
    std::vector<std::string> m_captions;
    CCardQuestion m_question;
    float m_fHeadSwing = 0.0f;
    float m_fPortraitHeight = kPortraitMinHeight;
    int32_t m_anEyeJoint[4] = {-1, -1, -1, -1};  // "_eye_l", "_eye_r", "_eyel_l", "_eyel_r"
};

// The URLs of the information card's buttons: the info page (1430) and the site (1192).
std::string InfoPageURL(const CActor& actor);
std::string SiteURL(const CActor& actor);

// The answers to a question, built field by field into the peer link's buffer and sent to the
// host; false when nothing was sent.
bool SendListAnswer(int32_t nIndex, const std::string& strId);
bool SendTextAnswer(const std::string& strText, const std::string& strId);

// The whisper dialog's sending: to an actor (only when visiting or not alone) or over a
// visitor's connection; the log line goes to the log window. Returns false when nothing was
// built; shows problem 1115 when a host has no connection for the actor's address.
bool WhisperToActor(CActor* pActor, const std::string& strText);
bool WhisperToConnection(void* pConnection, const std::string& strText);
// The whisper dialog's line 1095: text 32792 with the target's name.
std::string WhisperPrompt(CActor* pActor, void* pConnection);

// VisitorConfirm: 0 for a muted actor, 1 in zombie mode, 0 when the card cannot be shown
// (traced "C VisitorConfirm\n"), else the card's end code. fnShow runs the modal card.
int VisitorConfirm(CActor* pActor, const std::string& strText,
                   const std::function<int(CActor*, const std::string&)>& fnShow);

// The confirmation time-out the script function SetConfTimeOut sets; 0 waits for the user.
void SetConfTimeOut(uint32_t nMs);
uint32_t ConfTimeOut();

int TalkWndModuleInit();
int TalkWndModuleExit();
