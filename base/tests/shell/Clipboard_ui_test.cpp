// The toolkit port's clipboard on the toolkit's clipboard: 1252 text in, UTF-8 text on the
// clipboard.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <atomic>
#include <thread>

#include "base/shell/Clipboard_ui.h"
#include "base/shell/Programs.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace {

// Failed reads come back as marker texts, so they show up as a plain mismatch in the comparing
// test.
std::string ClipboardText() {
    wxClipboardLocker locker(wxTheClipboard);
    if (!locker) return "<not open>";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return "<no text>";
    return std::string(data.GetText().ToUTF8().data());
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own thread becomes the main thread, because the second test drains the main
        // queue from here.
        platform::SetMainThreadId(platform::CurrentThreadId());
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnPutOnClipboard, PutTextOnClipboard);
    }
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(ClipboardTest, CopyToClipboardPutsTheTextAsUtf8) {
    // In 1252 the byte E9 is an accented e and 80 is the euro sign; they need two and three bytes
    // in UTF-8.
    ASSERT_TRUE(CopyToClipboard("caf\xE9 \x80"));
    EXPECT_EQ(ClipboardText(), "caf\xC3\xA9 \xE2\x82\xAC");
    ASSERT_TRUE(CopyToClipboard("\xE9"));
    EXPECT_EQ(ClipboardText(), "\xC3\xA9");
}

TEST_F(ClipboardTest, AnotherThreadsTextGoesOnThroughTheMainThread) {
    std::atomic<int> nResult{-1};
    // The value -1 means that the worker's call has not returned yet. Joining before the queue is
    // drained could wait forever, since the worker's text goes on through this thread.
    std::thread worker([&] { nResult = CopyToClipboard("d\xE9j\xE0") ? 1 : 0; });
    // The main thread runs its queue, as the event loop does.
    while (nResult == -1) platform::MainQueue().RunPending();
    worker.join();
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(ClipboardText(), "d\xC3\xA9j\xC3\xA0");
}

}  // namespace
