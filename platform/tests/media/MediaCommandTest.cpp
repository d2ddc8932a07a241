// Command strings of the media devices: the accepted commands drive a sequencer opened on a file
// the resolver allows; everything else answers an error number and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/media/MediaCommand.h"
#include "platform/media/MediaDevices.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder with a playable file and a text file, and a way to send command
// strings. The open devices belong to the process and not to the fixture, so they have to be
// closed between tests.
class MediaCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(TESS_MEDIA_FIXTURES) / "four-notes.mid", m_folder.Path() / "seq.mid");
        m_folder.Write("seq.txt", "text");
        // Nothing is heard while the tests run.
        m_prevSink = platform::SetMediaSampleSink([](uint32_t) {
            // Takes the samples and drops them, so a play can go on without a sound output.
            struct CNoSink : platform::CSampleSink {
                void Write(std::span<const int16_t>) override {}
            };
            return std::make_unique<CNoSink>();
        });
    }
    void TearDown() override {
        // Devices are closed first: one still playing would otherwise meet the restored sink, or
        // lose its file when the folder goes.
        platform::MediaExit();
        platform::SetMediaSampleSink(std::move(m_prevSink));
    }
    // "answer" or "#number" for an error.
    std::string Send(const std::string& strCommand) {
        uint32_t nError = 0;
        std::string strAnswer = platform::MediaCommand(
            strCommand,
            [this](std::string_view name) -> std::optional<fs::path> {
                // A name with a slash is refused, so /etc/hosts answers "file not found" even on a
                // machine that has it. Other names are placed in the test folder without a look at
                // whether they exist.
                if (name.find('/') != std::string_view::npos) return std::nullopt;
                return m_folder.Path() / std::string(name);
            },
            nError);
        // An error must leave the answer empty, so the two cannot be mixed up: error 263 with no
        // text becomes "#263".
        if (nError) {
            EXPECT_EQ(strAnswer, "");
            return "#" + std::to_string(nError);
        }
        return strAnswer;
    }

    testsupport::CTempFolder m_folder{"mediacmd"};
    platform::SampleSinkFactory m_prevSink;
};

TEST_F(MediaCommands, OpenPlayStatusAndClose) {
    EXPECT_EQ(Send("open seq.mid type sequencer alias m"), "");
    EXPECT_EQ(Send("status m mode"), "stopped");
    // The alias was given as m; asking for M shows that case does not matter. The length is in
    // milliseconds.
    EXPECT_EQ(Send("status M length"), "1500");
    EXPECT_EQ(Send("status m number of tracks"), "1");
    EXPECT_EQ(Send("status m position"), "0");
    EXPECT_EQ(platform::MediaOpenDeviceNames(), std::vector<std::string>{"m"});
    EXPECT_EQ(Send("play m from 100 notify"), "");
    EXPECT_EQ(Send("status m mode"), "playing");
    EXPECT_EQ(Send("stop m"), "");
    EXPECT_EQ(Send("status m mode"), "stopped");
    EXPECT_EQ(Send("close m"), "");
    // Once closed, the alias is unknown again, which answers the same number as a name that was
    // never opened.
    EXPECT_EQ(Send("status m mode"), "#263");
    EXPECT_TRUE(platform::MediaOpenDeviceNames().empty());
    // Without a type the extension names it; the element is the device's name.
    EXPECT_EQ(Send("open \"seq.mid\""), "");
    EXPECT_EQ(Send("status seq.mid mode"), "stopped");
    EXPECT_EQ(Send("open sequencer!seq.mid alias m"), "#337") << "the port is taken";
    EXPECT_EQ(Send("close all"), "");
    // The same command that failed with #337 succeeds once the port is free, so the failed open
    // left neither the alias nor the port taken.
    EXPECT_EQ(Send("open sequencer!seq.mid alias m"), "");
    EXPECT_EQ(Send("close m"), "");
}

TEST_F(MediaCommands, OtherCommandsAnswerErrorsAndTouchNothing) {
    // The cases below need m open and stopped: many address it, and the duplicate alias needs
    // something to collide with.
    ASSERT_EQ(Send("open seq.mid alias m"), "");
    struct Case {
        const char* pszCommand;
        uint32_t nError;
    };
    // Some rows also fix the order of the checks. Opening seq.mid again as m answers the duplicate
    // alias although the sequencer's port is taken too, and an unknown keyword or type is reported
    // before the port as well. Starting from 9000 is out of range because the file is 1500 ms
    // long.
    const Case cases[] = {
        {"save m x.mid", platform::MCIERR_UNRECOGNIZED_COMMAND},
        {"record m", platform::MCIERR_UNRECOGNIZED_COMMAND},
        {"set m time format ms", platform::MCIERR_UNRECOGNIZED_COMMAND},
        {"sysinfo all quantity", platform::MCIERR_UNRECOGNIZED_COMMAND},
        {"", platform::MCIERR_MISSING_COMMAND_STRING},
        {"   ", platform::MCIERR_MISSING_COMMAND_STRING},
        {"play", platform::MCIERR_MISSING_DEVICE_NAME},
        {"open /etc/hosts", platform::MCIERR_FILE_NOT_FOUND},
        {"open /etc/hosts type sequencer alias h", platform::MCIERR_FILE_NOT_FOUND},
        {"open sequencer!/etc/hosts", platform::MCIERR_FILE_NOT_FOUND},
        {"open seq.txt", platform::MCIERR_EXTENSION_NOT_FOUND},
        {"open seq.mid alias m", platform::MCIERR_DUPLICATE_ALIAS},
        {"open seq.mid type scanner", platform::MCIERR_INVALID_DEVICE_NAME},
        {"open cdaudio", platform::MCIERR_DEVICE_NOT_INSTALLED},
        {"open sequencer", platform::MCIERR_FILENAME_REQUIRED},
        {"open seq.mid type", platform::MCIERR_MISSING_STRING_ARGUMENT},
        {"open seq.mid shareable", platform::MCIERR_UNRECOGNIZED_KEYWORD},
        {"open all", platform::MCIERR_CANNOT_USE_ALL},
        {"play m wait", platform::MCIERR_UNRECOGNIZED_KEYWORD},
        {"play m from x", platform::MCIERR_BAD_INTEGER},
        {"play m from -1", platform::MCIERR_BAD_INTEGER},
        {"play m to 1 to 2", platform::MCIERR_DUPLICATE_FLAGS},
        {"play m from 9000", platform::MCIERR_OUTOFRANGE},
        {"play all", platform::MCIERR_CANNOT_USE_ALL},
        {"stop n", platform::MCIERR_INVALID_DEVICE_NAME},
        {"stop m now", platform::MCIERR_UNRECOGNIZED_KEYWORD},
        {"status m", platform::MCIERR_MISSING_PARAMETER},
        {"status m volume", platform::MCIERR_UNRECOGNIZED_KEYWORD},
        {"status m number of", platform::MCIERR_UNRECOGNIZED_KEYWORD},
        {"close m x", platform::MCIERR_UNRECOGNIZED_KEYWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCommand);
        EXPECT_EQ(Send(c.pszCommand), "#" + std::to_string(c.nError));
    }
    // The refused save wrote no file, the refused opens added no device, and none of the refused
    // plays started m.
    EXPECT_FALSE(fs::exists(m_folder.Path() / "x.mid"));
    EXPECT_EQ(platform::MediaOpenDeviceNames(), std::vector<std::string>{"m"});
    EXPECT_EQ(Send("status m mode"), "stopped");
}

TEST_F(MediaCommands, DevicesOfTheProgramAreNotReachedByName) {
    platform::CMediaOpen open;
    open.m_strType = "sequencer";
    open.m_element = m_folder.Path() / "seq.mid";
    open.m_strAlias = "own";
    uint32_t nDevice = 0;
    ASSERT_EQ(platform::MediaOpen(open, nDevice), 0u);
    // A device opened by a direct call has a name and is listed, but command strings do not find
    // it, and "close all" passes it by. It must be closed by its number.
    EXPECT_EQ(Send("status own mode"), "#263");
    EXPECT_EQ(Send("close all"), "");
    EXPECT_EQ(platform::MediaOpenDeviceNames(), std::vector<std::string>{"own"});
    EXPECT_EQ(platform::MediaClose(nDevice), 0u);
}

}  // namespace
