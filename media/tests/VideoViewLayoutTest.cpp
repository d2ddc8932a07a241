// The video pane without a window: where the pictures, thumbnails and buttons go, the caption's
// progress mark, the click that enlarges a thumbnail, and the dropped JPEG picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "media/video/VideoViewLayout.h"

namespace {

struct CRecords {
    std::vector<VideoPicture> pictures;
    std::vector<VideoPicture*> ptrs;
    explicit CRecords(int nCount, int nLarge = 0) : pictures(size_t(nCount)) {
        for (auto& p : pictures) ptrs.push_back(&p);
        if (nLarge >= 0 && nLarge < nCount) pictures[size_t(nLarge)].m_bLarge = true;
    }
};

CVideoLayoutIn In(int32_t W, int32_t H, bool bAutoSave = false) {
    CVideoLayoutIn in;
    in.nWidth = W;
    in.nHeight = H;
    in.nButton = 20;
    in.bAutoSave = bAutoSave;
    in.nSendWidth = 60;
    in.nSendHeight = 20;
    in.nSaveWidth = 50;
    in.nSaveHeight = 20;
    return in;
}

void ExpectRect(const CVideoRect& rc, int32_t l, int32_t t, int32_t r, int32_t b) {
    EXPECT_EQ(rc.nLeft, l);
    EXPECT_EQ(rc.nTop, t);
    EXPECT_EQ(rc.nRight, r);
    EXPECT_EQ(rc.nBottom, b);
}

TEST(VideoViewLayout, OwnPictureSizeFollowsTheWidth) {
    struct {
        int32_t W, nWidth, nHeight;
    } const cases[] = {{341, 319, 239}, {342, 320, 240}, {500, 320, 240}, {200, 178, 133}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        CRecords none(0);
        const CVideoLayoutOut out = VideoViewLayout(In(c.W, 700), none.ptrs);
        EXPECT_EQ(out.rcOwn.nRight - out.rcOwn.nLeft, c.nWidth);
        EXPECT_EQ(out.rcOwn.nBottom - out.rcOwn.nTop, c.nHeight);
        EXPECT_EQ(out.rcOwn.nLeft, c.W - c.nWidth - 11);
        EXPECT_EQ(out.rcOwn.nTop, 700 - 20 - c.nHeight - 14 - 1);
        EXPECT_FALSE(out.pLarge);
        EXPECT_FALSE(out.bSaveVisible);
        EXPECT_FALSE(out.bTooMany);
        // The send button centred one pixel below.
        ExpectRect(out.rcSend, out.rcOwn.nLeft + (c.nWidth - 60) / 2, out.rcOwn.nBottom + 1,
                   out.rcOwn.nLeft + (c.nWidth - 60) / 2 + 60, out.rcOwn.nBottom + 21);
    }
}

TEST(VideoViewLayout, OwnAndOneRemoteMakeOneRowOfTwo) {
    CRecords two(2);
    const CVideoLayoutOut out = VideoViewLayout(In(342, 700), two.ptrs);
    ExpectRect(out.rcOwn, 11, 425, 331, 665);
    ASSERT_EQ(out.pLarge, &two.pictures[0]);
    // 11 + C above the own top, and B higher for the save button.
    ExpectRect(out.rcLarge, 11, 140, 331, 380);
    // A = 116: one row; three columns fit but there are two pictures.
    ExpectRect(two.pictures[0].m_rcThumb, 57, 32, 137, 92);
    ExpectRect(two.pictures[1].m_rcThumb, 57 + 86 + 56, 32, 57 + 86 + 56 + 80, 92);
    EXPECT_TRUE(two.pictures[0].m_bPlaced && two.pictures[1].m_bPlaced);
    EXPECT_TRUE(out.bSaveVisible);
    ExpectRect(out.rcSave, 11 + 135, 381, 11 + 135 + 50, 401);
    EXPECT_FALSE(out.bTooMany);

    // With auto-save the large picture keeps its place under the grid and the save button goes.
    const CVideoLayoutOut auto_ = VideoViewLayout(In(342, 700, true), two.ptrs);
    ExpectRect(auto_.rcLarge, 11, 160, 331, 400);
    EXPECT_FALSE(auto_.bSaveVisible);
}

TEST(VideoViewLayout, ALargePictureThatDoesNotFitShrinksBoth) {
    for (bool bAutoSave : {false, true}) {
        SCOPED_TRACE(bAutoSave);
        CRecords one(1);
        const CVideoLayoutOut out = VideoViewLayout(In(342, 400, bAutoSave), one.ptrs);
        const int32_t h = (400 - 20 - 10 - (bAutoSave ? 0 : 20) - 28 - 2) / 2;
        const int32_t w = h * 4 / 3;
        ExpectRect(out.rcOwn, 342 - w - 11, 380 - h, 342 - 11, 380);
        const int32_t nLargeBottom = 380 - h - 14 - 10 - (bAutoSave ? 0 : 20);
        ExpectRect(out.rcLarge, 342 - w - 11, nLargeBottom - h, 342 - 11, nLargeBottom);
        // The picture goes into the column left of the own one.
        EXPECT_TRUE(one.pictures[0].m_bPlaced);
        ExpectRect(one.pictures[0].m_rcThumb, 342 - w - 11 - 100, 24, 342 - w - 11 - 20, 84);
    }
}

TEST(VideoViewLayout, ColumnsStepDownThenLeftUntilTheEdge) {
    // h = 160, w = 213: the own picture's left is W - 224 and the first column 100 further left.
    struct {
        int32_t W;
        int nCount;
        int nPlaced;
        bool bTooMany;
    } const cases[] = {
        {328, 5, 0, true},   // the first thumbnail would start 4 px from the edge
        {329, 4, 4, false},  // 5 px: one column of four down to H - C - 89
        {329, 5, 4, true},   // the next column would pass the edge
        {415, 6, 6, false},  // two columns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        CRecords pics(c.nCount);
        const CVideoLayoutOut out = VideoViewLayout(In(c.W, 400), pics.ptrs);
        int nPlaced = 0;
        for (const auto& p : pics.pictures) nPlaced += p.m_bPlaced;
        EXPECT_EQ(nPlaced, c.nPlaced);
        EXPECT_EQ(out.bTooMany, c.bTooMany);
    }
    CRecords pics(6);
    VideoViewLayout(In(415, 400), pics.ptrs);
    const int32_t x = 415 - 224 - 100;
    const int32_t tops[] = {24, 117, 210, 303};
    for (int i = 0; i < 4; ++i)
        ExpectRect(pics.pictures[size_t(i)].m_rcThumb, x, tops[i], x + 80, tops[i] + 60);
    ExpectRect(pics.pictures[4].m_rcThumb, x - 86, 24, x - 6, 84);
    ExpectRect(pics.pictures[5].m_rcThumb, x - 86, 117, x - 6, 177);
}

TEST(VideoViewLayout, ANarrowPaneWithoutRoomSaysTooMany) {
    // The own picture fills the width: what the grid did not take is too many.
    CRecords pics(3);
    const CVideoLayoutOut out = VideoViewLayout(In(100, 300), pics.ptrs);
    EXPECT_TRUE(out.bTooMany);
    CRecords none(0);
    EXPECT_FALSE(VideoViewLayout(In(100, 300), none.ptrs).bTooMany);
}

TEST(VideoViewLayout, WithoutALargePictureTheOwnOneShrinksToFit) {
    CRecords pics(2, -1);
    const CVideoLayoutOut out = VideoViewLayout(In(342, 200), pics.ptrs);
    const int32_t h = 200 - 20 - 14 - 1, w = h * 4 / 3;
    ExpectRect(out.rcOwn, 342 - w - 11, 180 - h, 331, 180);
    EXPECT_FALSE(pics.pictures[0].m_bPlaced || pics.pictures[1].m_bPlaced);
    EXPECT_FALSE(out.bSaveVisible);
}

TEST(VideoViewLayout, ProgressMarks) {
    struct {
        int32_t nPercent;
        int nQuarters;
    } const cases[] = {{0, 0}, {4, 0}, {5, 0}, {6, 1}, {30, 2}, {60, 3}, {80, 4}, {99, 4},
                       {100, -1}};
    for (const auto& c : cases) EXPECT_EQ(VideoProgressQuarters(c.nPercent), c.nQuarters) << c.nPercent;
    VideoPicture p;
    EXPECT_EQ(VideoPicturePercent(p), 100);
    p.m_nParts = 3;
    p.m_nPartsReceived = 2;
    EXPECT_EQ(VideoPicturePercent(p), 66);
    ExpectRect(VideoCaptionBar({10, 50, 90, 110}), 9, 36, 91, 50);
    ExpectRect(VideoProgressSquare({9, 36, 91, 50}), 78, 37, 90, 49);
}

TEST(VideoViewLayout, ClickingAThumbnailOrItsCaptionEnlargesIt) {
    CRecords pics(3);
    pics.pictures[0].m_rcThumb = {100, 100, 180, 160};
    pics.pictures[1].m_rcThumb = {200, 100, 280, 160};
    pics.pictures[2].m_rcThumb = {300, 100, 380, 160};
    for (auto& p : pics.pictures) p.m_bPlaced = true;
    pics.pictures[2].m_bPlaced = false;
    struct {
        int32_t x, y;
        int nHit;  // -1: none
    } const cases[] = {
        {150, 130, -1},  // the large record's own thumbnail
        {250, 130, 1},   // the picture
        {250, 87, 1},    // its caption bar
        {250, 85, -1},   // above the bar
        {199, 160, 1},   // a pixel left and down
        {281, 130, -1},  // two pixels right
        {350, 130, -1},  // not placed
    };
    for (const auto& c : cases) {
        VideoPicture* p = VideoThumbnailAt(pics.ptrs, c.x, c.y);
        EXPECT_EQ(p, c.nHit < 0 ? nullptr : &pics.pictures[size_t(c.nHit)]) << c.x << "," << c.y;
    }
    EXPECT_TRUE(VideoMakeLarge(pics.ptrs, VideoThumbnailAt(pics.ptrs, 250, 130)));
    EXPECT_FALSE(pics.pictures[0].m_bLarge);
    EXPECT_TRUE(pics.pictures[1].m_bLarge);
    EXPECT_FALSE(VideoMakeLarge(pics.ptrs, &pics.pictures[1]));
    EXPECT_FALSE(VideoMakeLarge(pics.ptrs, nullptr));
}

TEST(VideoViewLayout, OnlyOneJpegInsideTheOwnAreaIsTaken) {
    const CVideoRect rcOwn{11, 100, 331, 340};
    struct {
        std::vector<std::string> files;
        int32_t x, y;
        bool bTaken;
    } const cases[] = {
        {{"/tmp/x.jpg"}, 50, 150, true},
        {{"/tmp/x.JPEG"}, 50, 150, true},
        {{"/tmp/x.JpG"}, 11, 100, true},
        {{"/tmp/x.jpg", "/tmp/y.jpg"}, 50, 150, false},
        {{"/tmp/x.png"}, 50, 150, false},
        {{"/tmp/xjpg"}, 50, 150, false},
        {{"/tmp/x.JPEG"}, 5, 150, false},
        {{"/tmp/x.JPEG"}, 50, 340, false},
        {{}, 50, 150, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoDropAccepted(c.files, c.x, c.y, rcOwn), c.bTaken)
            << (c.files.empty() ? "" : c.files[0]) << " " << c.x << "," << c.y;
}

// A 24-bit picture whose pixel (x, y from the top) is a function of its place.
DIBHandle Pattern24(int32_t w, int32_t h) {
    DIBHandle hDIB = DIBCreate(w, h, 24);
    uint8_t* pBits = DIBBits(hDIB.Lock());
    const uint64_t nRow = DIBRowBytes(w, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            Put24(pBits + uint64_t(h - 1 - y) * nRow + uint64_t(x) * 3, uint8_t(1 + x % 200),
                  uint8_t(1 + y % 200), 0x80);
    return hDIB;
}

// The pixel at (x, y from the top) as 0xRRGGBB.
uint32_t Pixel(const DIBHandle& hDIB, int32_t x, int32_t y) {
    const uint8_t* pHeader = hDIB.Lock();
    const int32_t w = DIBWidth(pHeader), h = DIBHeight(pHeader);
    const uint8_t* p = DIBBits(pHeader) + uint64_t(h - 1 - y) * DIBRowBytes(w, 24) + uint64_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(VideoViewLayout, ADroppedPictureIsScaledOrLetterboxed) {
    DIBHandle hDropped;
    // Equal size: copied.
    ASSERT_TRUE(VideoPlaceDroppedPicture(hDropped, Pattern24(320, 240), 320, 240));
    EXPECT_EQ(Pixel(hDropped, 0, 0), 0x010180u);
    EXPECT_EQ(Pixel(hDropped, 319, 239), uint32_t(1 + 119) << 16 | uint32_t(1 + 39) << 8 | 0x80);

    // 640 x 480: halved, the corners match.
    const uint8_t* pBefore = hDropped.Lock();
    ASSERT_TRUE(VideoPlaceDroppedPicture(hDropped, Pattern24(640, 480), 320, 240));
    EXPECT_EQ(hDropped.Lock(), pBefore);  // made once
    // Each corner is within one source pixel of the picture's corner (rows sample bottom-up).
    auto near = [](uint32_t nGot, uint32_t nWant) { return nGot + 1 >= nWant && nGot <= nWant + 1; };
    EXPECT_TRUE(near(Pixel(hDropped, 0, 0) >> 16, 1) && near(Pixel(hDropped, 0, 0) >> 8 & 0xFF, 1));
    EXPECT_TRUE(near(Pixel(hDropped, 319, 0) >> 16, 1 + 639 % 200));
    EXPECT_TRUE(near(Pixel(hDropped, 0, 239) >> 8 & 0xFF, 1 + 479 % 200));
    EXPECT_TRUE(near(Pixel(hDropped, 319, 239) >> 16, 1 + 639 % 200));

    // 320 x 200: 20 black rows above and below, the middle copied.
    ASSERT_TRUE(VideoPlaceDroppedPicture(hDropped, Pattern24(320, 200), 320, 240));
    for (int32_t x : {0, 160, 319}) {
        EXPECT_EQ(Pixel(hDropped, x, 0), 0u);
        EXPECT_EQ(Pixel(hDropped, x, 19), 0u);
        EXPECT_EQ(Pixel(hDropped, x, 20), uint32_t(1 + x % 200) << 16 | 1u << 8 | 0x80);
        EXPECT_EQ(Pixel(hDropped, x, 219), uint32_t(1 + x % 200) << 16 | 200u << 8 | 0x80);
        EXPECT_EQ(Pixel(hDropped, x, 220), 0u);
        EXPECT_EQ(Pixel(hDropped, x, 239), 0u);
    }

    // The capture size changed since: the picture is made again at the new size.
    ASSERT_TRUE(VideoPlaceDroppedPicture(hDropped, Pattern24(320, 240), 640, 480));
    EXPECT_EQ(DIBWidth(hDropped.Lock()), 640);
    EXPECT_EQ(DIBHeight(hDropped.Lock()), 480);
    EXPECT_TRUE(DIBHolds(hDropped));

    // Not a 24-bit picture: nothing changes.
    EXPECT_FALSE(VideoPlaceDroppedPicture(hDropped, DIBCreate(10, 10, 16), 320, 240));
    EXPECT_FALSE(VideoPlaceDroppedPicture(hDropped, DIBHandle(), 320, 240));
}

}  // namespace
