#pragma once

// Speech balloons: what an actor or a piece of furniture says, laid out once into a 16-bit
// picture (a rounded box in one of sixteen colour schemes, the text centred, a tail pointing
// down to the speaker) and copied each frame into the software rasteriser's target at the
// speaker's screen point, pixels of value 0 left out. The module keeps the three balloon fonts,
// the "UseBalloons" switch and the count of live balloons that are not detached. Main thread
// only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/image/Dib.h"
#include "base/image/TexDraw.h"

struct CBalloon;

inline constexpr size_t kSceneBalloonTextMax = 515;
inline constexpr int32_t kBalloonFontSlots = 3;
inline constexpr int32_t kBalloonMaxWidth = 640;
inline constexpr int32_t kBalloonMaxHeight = 480;
// Room the picture keeps below the box for the tail.
inline constexpr int32_t kBalloonTail = 32;
// A picture is reused while it is at most this much larger than needed either way.
inline constexpr int32_t kBalloonReuseSlack = 20;
inline constexpr int32_t kBalloonClientKind = 8;
inline constexpr int kErrorBalloonBitmap = 109;

// Who gives a balloon the depth it is drawn at (an actor gives its own).
class IBalloonDepthSource {
public:
    virtual ~IBalloonDepthSource() = default;
    virtual uint16_t BalloonDepth() const = 0;
};

class CSceneBalloon {
public:
    // A detached balloon is not counted, gets no client entry and is never drawn into the frame.
    explicit CSceneBalloon(bool bDetached = false);
    // A counted balloon gives back its client entry and is uncounted.
    ~CSceneBalloon();
    CSceneBalloon(const CSceneBalloon&) = delete;
    CSceneBalloon& operator=(const CSceneBalloon&) = delete;

    // At most 515 characters are kept; lines are separated by "\n".
    void SetText(std::string_view text);
    const std::string& Text() const { return m_strText; }

    // Lays the text out and draws the picture: 1, or 0 when no picture could be had (reported
    // as error 109; the balloon then draws nothing). Nothing happens while balloons are off.
    // With the renderer plug-in bound the balloon's text object is made anew first.
    int BuildBitmap();
    // Copies the picture into the rasteriser's target with its lower edge m_y pixels above the
    // bottom and its centre at m_x (depth-tested with a depth source), and makes the screen
    // rectangle the client's. Only with bForce or a dirty client entry; non-zero when the
    // rectangle lies on screen. With the plug-in bound it draws the text object: 1.
    int UpdateDisplay(int bForce, int bClean);

    // The bound renderer plug-in's text object, 0 for none.
    uint64_t TextObject() const { return m_hText; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    // Bottom-up rows of Stride16(Width()) bytes; null without a picture.
    const uint16_t* Pixels() const;

    int32_t m_nFont = 1;   // 0 small, 1 medium, 2 large
    int32_t m_nColor = 0;  // scheme 0..15
    int32_t m_nStyle = 0;  // what its speaker gave: 1 speech, 2 shout
    int32_t m_nClient = -1;
    const bool m_bDetached;
    int32_t m_x = 0;
    int32_t m_y = 0;
    const IBalloonDepthSource* m_pDepthSource = nullptr;

private:
    std::string m_strText;
    DIBHandle m_hBitmap;
    uint64_t m_hText = 0;  // the bound renderer plug-in's text object, 0 for none
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

// The scene's drawn form of a furniture group's balloon record, made on first use when bCreate;
// it lives as long as the record.
CSceneBalloon* DrawnBalloon(const CBalloon& balloon, bool bCreate);

// ---- the module ----
int BalloonModuleHook();
int BalloonModuleExitHook();
// Reads "UseBalloons" and the three font settings (each font is made when first used); 0 when a
// font setting has no comma. With the renderer plug-in bound only "UseBalloons" is read.
int BalloonInit();
void BalloonExit();
// Replaces a slot's font from a font text ("Arial,12") and rebuilds the balloons; 0 for a slot
// outside 0..2. With the plug-in bound the plug-in's SetFont gets the text instead.
int SetBalloonFont(int32_t nSlot, const std::string& strText);
// Deletes every balloon of furniture and actors; with bRedraw the frame is redrawn in full
// when any was deleted.
void DelAllBalloons(bool bRedraw);
bool UseBalloons();
// The options dialog's switch: new balloons are drawn or not from the next spoken line on.
void SetUseBalloons(bool bUse);
int32_t LiveBalloonCount();
// The slot's font, made now when it was not yet; null when its face cannot be had.
std::shared_ptr<CGdiObject> BalloonFont(int32_t nSlot);
// The balloons drawn since start.
int64_t& BalloonsDrawn();

// Where balloon pictures come from; tests put an allocator here that refuses.
using BalloonImageAllocator = DIBHandle (*)(int32_t nWidth, int32_t nHeight);
BalloonImageAllocator SetBalloonImageAllocator(BalloonImageAllocator fn);
