/*
 * Checks the notices a program sends to the listeners whose sockets lie in a common folder: the
 * bytes of a frame, who receives it, and where the folder is. NotifyListeners returns how many
 * listeners it reached, so entries that nobody serves show up as a lower count, not as an error.
 */
#include "platform/desktop/ProcessNotice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/testing/NoticeListener.h"
#include "testsupport/TempFolder.h"

namespace {

using platformtest::CNoticeListener;

TEST(ProcessNotice, TheFrameIsLengthMessageParamText) {
    std::vector<uint8_t> frame = platform::EncodeProcessMessage({1114, -2, "ab"});
    // Numbers are stored low byte first. The length 10 counts message, parameter and text (4 + 4 +
    // 2) but not itself; 1114 is 0x045A, and -2 is stored in two's complement.
    std::vector<uint8_t> expect = {10, 0, 0, 0, 0x5A, 0x04, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    EXPECT_EQ(frame, expect);
}

TEST(ProcessNotice, EveryLiveListenerHearsAndOtherEntriesArePassedOver) {
    testsupport::CTempFolder folder("notice");
    CNoticeListener first(folder.Path(), "one");
    CNoticeListener second(folder.Path(), "two");
    CNoticeListener dead(folder.Path(), "dead");
    ASSERT_TRUE(first.Listening() && second.Listening() && dead.Listening());
    // Its socket file stays in the folder, but connecting to it finds no listener.
    dead.Die();
    std::ofstream(folder.Path() / "plain") << "not a socket";

    EXPECT_EQ(platform::NotifyListeners(folder.Path(), {1114, 42, ""}), 2);
    for (CNoticeListener* pListener : {&first, &second}) {
        std::optional<platform::ProcessMessage> msg = pListener->Receive();
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->nMessage, 1114u);
        EXPECT_EQ(msg->nParam, 42);
        EXPECT_EQ(msg->strText, "");
    }
}

TEST(ProcessNotice, NoFolderNoNotice) {
    testsupport::CTempFolder folder("notice");
    EXPECT_EQ(platform::NotifyListeners(folder.Path() / "absent", {1114, 1, ""}), 0);
    // An empty path is treated like a missing folder.
    EXPECT_EQ(platform::NotifyListeners({}, {1114, 1, ""}), 0);
}

TEST(ProcessNotice, TheFolderLiesInTheRuntimeFolder) {
    const char* pszOld = getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer; afterwards the pointer only
    // tells whether the variable was set at all.
    std::string strOld = pszOld ? pszOld : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_EQ(platform::RuntimeNoticeFolder("rdedit"), "/run/user/77/tessarand/rdedit");
    // Without one, a folder of the user's own in the temporary folder.
    unsetenv("XDG_RUNTIME_DIR");
    const char* pszOldTemp = getenv("TMPDIR");
    std::string strOldTemp = pszOldTemp ? pszOldTemp : "";
    const std::string strOwn = "tessarand-" + std::to_string(geteuid());
    setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(platform::RuntimeNoticeFolder("rdedit"), "/var/tmp/x/" + strOwn + "/rdedit");
    // A relative one is no folder to trust.
    setenv("TMPDIR", "tmp", 1);
    // The relative value is ignored and /tmp is used, just as when TMPDIR is not set.
    EXPECT_EQ(platform::RuntimeNoticeFolder("rdedit"), "/tmp/" + strOwn + "/rdedit");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::RuntimeNoticeFolder("rdedit"), "/tmp/" + strOwn + "/rdedit");
    if (pszOldTemp) setenv("TMPDIR", strOldTemp.c_str(), 1);
    if (pszOld) setenv("XDG_RUNTIME_DIR", strOld.c_str(), 1);
}

}  // namespace
