// The cameras: the generated test camera (listed, sizes, frames bottom-up with the counter
// rising, controls), and a real camera when the machine has one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/Camera.h"

namespace {

using namespace platform;

// The environment outlives a test, so the variable is cleared on both sides: a value from the
// shell cannot leak in, nor one test's setting into the next.
class Camera : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("TESSARAND_TEST_CAMERA"); }
    void TearDown() override { ::unsetenv("TESSARAND_TEST_CAMERA"); }
};

// Filled by the camera's callback while the test waits, so both vectors are touched under the
// mutex until the camera has stopped. A frame and its time share an index.
struct CFrames {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int64_t> times;
};

// Frames until n arrived or the time is up.
void Collect(CCamera& camera, CFrames& got, size_t n, int nSeconds) {
    // The bytes are copied into a vector of their own, so the tests can read them after the
    // callback has returned. The lambda holds got and n by reference, so it must not run once
    // Collect has returned.
    ASSERT_EQ(camera.Start([&](int64_t nTime, const uint8_t* p, size_t nLength) {
        std::lock_guard lock(got.mutex);
        // Frames beyond n are dropped, which lets the tests expect an exact count even when more
        // arrive before Stop.
        if (got.frames.size() < n) {
            got.frames.emplace_back(p, p + nLength);
            got.times.push_back(nTime);
        }
    }),
              0);
    // Polls in steps of 10 ms: 5 seconds give 500 rounds. Running out of time is no failure here;
    // the caller notices it by the frame count.
    for (int i = 0; i < nSeconds * 100; ++i) {
        {
            // The inner block releases the lock before the sleep, otherwise the callback would be
            // held up for the whole wait.
            std::lock_guard lock(got.mutex);
            if (got.frames.size() >= n) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    camera.Stop();
}

TEST_F(Camera, TestPatternListedOnlyWhileAsked) {
    const auto Has = [] {
        for (const std::string& s : CameraDevices())
            if (s == kTestCameraName) return true;
        return false;
    };
    EXPECT_FALSE(Has());
    int nError = 0;
    EXPECT_EQ(OpenCamera(kTestCameraName, nError), nullptr);
    EXPECT_NE(nError, 0);
    ::setenv("TESSARAND_TEST_CAMERA", "1", 1);
    // Listing again after setenv shows that the variable is read on each call and not remembered
    // from the first one.
    EXPECT_TRUE(Has());
    EXPECT_EQ(CameraDevices().back(), kTestCameraName);
}

TEST_F(Camera, TestPatternFramesAreBottomUpWithARisingCounter) {
    ::setenv("TESSARAND_TEST_CAMERA", "320x240,640x480@60", 1);
    int nError = 0;
    auto pCamera = OpenCamera(kTestCameraName, nError);
    ASSERT_NE(pCamera, nullptr);
    std::vector<CCameraSize> sizes;
    ASSERT_EQ(pCamera->Sizes(sizes), 0);
    EXPECT_EQ(sizes, (std::vector<CCameraSize>{{320, 240}, {640, 480}}));
    CCameraSize size{320, 240};
    ASSERT_EQ(pCamera->SetFormat(size), 0);
    EXPECT_EQ(size, (CCameraSize{320, 240}));

    CFrames got;
    Collect(*pCamera, got, 5, 5);
    ASSERT_EQ(got.frames.size(), 5u);
    // Starts below zero because the first frame may carry counter 0.
    int32_t nLast = -1;
    for (size_t i = 0; i < got.frames.size(); ++i) {
        const std::vector<uint8_t>& f = got.frames[i];
        // 320 x 3 = 960 bytes a row, already a multiple of 4 and so without padding; 960 x 240 =
        // 230400.
        ASSERT_EQ(f.size(), 230400u);
        // The first row in memory is the picture's bottom: the stripe.
        for (int x : {0, 160, 319}) {
            EXPECT_EQ(f[x * 3 + 0], kTestPatternBottom[0]);
            EXPECT_EQ(f[x * 3 + 1], kTestPatternBottom[1]);
            EXPECT_EQ(f[x * 3 + 2], kTestPatternBottom[2]);
        }
        const int32_t nCounter = TestPatternCounter(f.data(), 320, 240);
        EXPECT_GT(nCounter, nLast);
        nLast = nCounter;
        if (i > 0) {
            EXPECT_GT(got.times[i], got.times[i - 1]);
        }
    }
}

TEST_F(Camera, FormatFallsBackToAnOfferedSizeWithPaddedRows) {
    ::setenv("TESSARAND_TEST_CAMERA", "350x288", 1);
    int nError = 0;
    auto pCamera = OpenCamera(kTestCameraName, nError);
    ASSERT_NE(pCamera, nullptr);
    // SetFormat takes the wish and writes back what was granted: 320x240 is not offered here, so
    // the variable becomes 350x288.
    CCameraSize size{320, 240};
    ASSERT_EQ(pCamera->SetFormat(size), 0);
    EXPECT_EQ(size, (CCameraSize{350, 288}));
    CFrames got;
    Collect(*pCamera, got, 1, 5);
    ASSERT_EQ(got.frames.size(), 1u);
    // 350 x 3 = 1050 bytes a row, padded to 1052.
    EXPECT_EQ(got.frames[0].size(), 1052u * 288);
    EXPECT_EQ(TestPatternCounter(got.frames[0].data(), 350, 288), 0);
}

TEST_F(Camera, ControlsAreListedAndSet) {
    ::setenv("TESSARAND_TEST_CAMERA", "", 1);
    int nError = 0;
    auto pCamera = OpenCamera(kTestCameraName, nError);
    ASSERT_NE(pCamera, nullptr);
    std::vector<CCameraControl> controls;
    ASSERT_EQ(pCamera->Controls(controls), 0);
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].eType, ECameraControl::Integer);
    EXPECT_EQ(controls[1].eType, ECameraControl::Boolean);
    EXPECT_EQ(controls[2].eType, ECameraControl::Menu);
    EXPECT_EQ(controls[2].menu.size(), 3u);
    int32_t n = -1;
    ASSERT_EQ(pCamera->GetControl(controls[0].nId, n), 0);
    EXPECT_EQ(n, controls[0].nDefault);
    EXPECT_EQ(pCamera->SetControl(controls[0].nId, 200), 0);
    ASSERT_EQ(pCamera->GetControl(controls[0].nId, n), 0);
    EXPECT_EQ(n, 200);
    // 200 was accepted above; a value outside the control's range and an unknown id must be
    // refused with an error number.
    EXPECT_NE(pCamera->SetControl(controls[0].nId, 999), 0);
    EXPECT_NE(pCamera->SetControl(0x12345, 1), 0);
}

TEST_F(Camera, RealCameraDeliversFramesOfTheGrantedSize) {
    if (!std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "no /dev/video0";
    const std::vector<std::string> names = CameraDevices();
    ASSERT_FALSE(names.empty());
    int nError = 0;
    auto pCamera = OpenCamera(names.front(), nError);
    ASSERT_NE(pCamera, nullptr) << nError;
    CCameraSize size{320, 240};
    ASSERT_EQ(pCamera->SetFormat(size), 0);
    CFrames got;
    Collect(*pCamera, got, 20, 5);
    ASSERT_EQ(got.frames.size(), 20u);
    // SetFormat may have changed size, so the expected length comes from the granted size and the
    // padded row length, not from the 320x240 asked for.
    for (const auto& f : got.frames) EXPECT_EQ(f.size(), CameraRowBytes(size.nWidth) * size_t(size.nHeight));
}

}  // namespace
