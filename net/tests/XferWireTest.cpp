// The transfer protocol's texts byte for byte, the request reading with the file-thing handles,
// and the line reader over a scripted stream.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/xfer/FileThing.h"
#include "net/xfer/XferWire.h"

namespace {

// A receive function handing out the given pieces one per call, then a close.
XferReceiveFn Pieces(std::vector<std::string> pieces) {
    // The lambda owns the pieces and the position through a shared pointer, so they outlive this
    // call, and a copy of the function continues the same stream instead of starting again.
    auto pState =
        std::make_shared<std::pair<std::vector<std::string>, size_t>>(std::move(pieces), 0);
    return [pState](void* pBuf, size_t nSize) -> int {
        auto& [parts, i] = *pState;
        if (i >= parts.size()) return 0;
        std::string& part = parts[i];
        // A call never joins two pieces, and a piece larger than the buffer is spread over several
        // calls. The split of the list is therefore the split the reader sees.
        const size_t n = std::min(nSize, part.size());
        std::memcpy(pBuf, part.data(), n);
        part.erase(0, n);
        // An empty piece also returns 0, which looks like a close to the caller.
        if (part.empty()) ++i;
        return int(n);
    };
}

TEST(XferWire, RequestsAreFormattedByteForByte) {
    EXPECT_EQ(FormatXferGetRequest("bob", "a.txt"), "R\\bob\\a.txt\r\n");
    EXPECT_EQ(FormatXferHandleRequest("bob", 123456), "V\\bob\\123456\r\n");
    // The alias is a fourth field; when it is empty, as below, its backslash goes too.
    EXPECT_EQ(FormatXferSendRequest("bob", "pic.jpg", "10 20 30"), "S\\bob\\pic.jpg\\10 20 30\r\n");
    EXPECT_EQ(FormatXferSendRequest("bob", "pic.jpg", ""), "S\\bob\\pic.jpg\r\n");
    // The bounded formatter keeps 511 characters: the line end is lost with the rest.
    const std::string strLong = FormatXferSendRequest("bob", "a.txt", std::string(600, 'x'));
    // The start "S\bob\a.txt\" takes 12 characters, so 499 of the 600 x are kept.
    EXPECT_EQ(strLong.size(), 511u);
    EXPECT_EQ(strLong.substr(0, 12), "S\\bob\\a.txt\\");
    EXPECT_EQ(FormatXferHead("2-1-6-2026-12-30-0", 3), "2-1-6-2026-12-30-0\r\n3\r\n0\r\n");
}

TEST(XferWire, RequestLinesSplitAtBackslashesAndLineEnds) {
    // The four fields after bOk are compared only for accepted lines; refused cases just fill
    // them.
    struct Case {
        const char* pszLine;
        bool bOk;
        char cCommand;
        const char* pszUser;
        const char* pszName;
        const char* pszAlias;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"R\\bob\\a.txt\r\n", true, 'R', "bob", "a.txt", ""},
             {"S\\bob\\pic.jpg\\10 20\r\n", true, 'S', "bob", "pic.jpg", "10 20"},
             {"S\\\\bob\\\\\\pic.jpg\r\n\r\n", true, 'S', "bob", "pic.jpg", ""},  // runs are one
             {"\\\\R\\bob\\x", true, 'R', "bob", "x", ""},
             {"X\\bob\\x\r\n", true, 'X', "bob", "x", ""},  // the server answers it with 406
             {"R\\bob\r\n", false, 0, "", "", ""},
             {"R\\\\\\\r\n", false, 0, "", "", ""},
             {"", false, 0, "", "", ""},
             {"V\\bob\\12x\r\n", false, 0, "", "", ""},
             {"V\\bob\\99999999999999\r\n", false, 0, "", "", ""},
         }) {
        SCOPED_TRACE(c.pszLine);
        CXferRequest request;
        ASSERT_EQ(ParseXferRequest(c.pszLine, request), c.bOk);
        // What a refused line leaves in the request is deliberately left open here.
        if (!c.bOk) continue;
        EXPECT_EQ(request.cCommand, c.cCommand);
        EXPECT_EQ(request.strUser, c.pszUser);
        EXPECT_EQ(request.strName, c.pszName);
        EXPECT_EQ(request.strAlias, c.pszAlias);
    }
}

TEST(XferWire, FieldsAreCutAtTheirLimits) {
    CXferRequest request;
    // Each field is over its limit: 40 against 32, 300 against 260, 1100 against 1024. The excess
    // must be dropped, neither refusing the line nor spilling into the next field.
    const std::string strLine = "S\\" + std::string(40, 'u') + "\\" + std::string(300, 'n') + "\\" +
                                std::string(1100, 'a') + "\r\n";
    ASSERT_TRUE(ParseXferRequest(strLine, request));
    EXPECT_EQ(request.strUser.size(), 32u);
    EXPECT_EQ(request.strName.size(), 260u);
    EXPECT_EQ(request.strAlias.size(), 1024u);
}

TEST(XferWire, AHandleRequestNeedsALiveHandle) {
    // The offer is bound to the address given here, and only a take with the same address gets it.
    const int32_t nHandle = CreateFileThingHandle(0x0300007F, "/tmp/a.txt", "a.txt");
    CXferRequest request;
    // Parsing looks the number up among the live handles. The same line is accepted here and
    // refused below, once the offer has been taken, so the order of these steps matters.
    ASSERT_TRUE(ParseXferRequest("V\\bob\\" + std::to_string(nHandle) + "\r\n", request));
    EXPECT_EQ(request.nHandle, nHandle);
    EXPECT_TRUE(IsFileThingHandle(nHandle)) << "reading does not consume it";
    EXPECT_FALSE(TakeFileThingHandle(nHandle, 0x0400007F)) << "another peer's offer";
    EXPECT_TRUE(IsFileThingHandle(nHandle));
    std::optional<CFileThingOffer> offer = TakeFileThingHandle(nHandle, 0x0300007F);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->strPath, "/tmp/a.txt");
    EXPECT_FALSE(ParseXferRequest("V\\bob\\" + std::to_string(nHandle) + "\r\n", request));
    EXPECT_FALSE(TakeFileThingHandle(nHandle, 0x0300007F)) << "served once";
}

TEST(XferWire, HandlesAreRandomUniqueAndDeletedOnce) {
    std::set<int32_t> numbers;
    for (int i = 0; i < 200; ++i) numbers.insert(CreateFileThingHandle(1, "p", "n"));
    // A repeated number would make the set smaller than the 200 calls.
    EXPECT_EQ(numbers.size(), 200u);
    EXPECT_FALSE(numbers.count(-1) || numbers.count(0));
    // Not counted up from one place: no two in a row differ by one.
    int nSteps = 0;
    for (auto it = numbers.begin(); std::next(it) != numbers.end(); ++it)
        nSteps += *std::next(it) - *it == 1;
    // The set is sorted, so the loop compares nearest neighbours. A plain counter would give 199
    // steps of one; the bound of 5 leaves room for chance.
    EXPECT_LT(nSteps, 5);
    // The second delete must report 0, and the loop also takes the 200 entries out of the table
    // again.
    for (int32_t n : numbers) {
        EXPECT_EQ(DeleteFileThingHandle(n), 1);
        EXPECT_EQ(DeleteFileThingHandle(n), 0);
    }
    const int32_t nLong = CreateFileThingHandle(1, std::string(300, 'p'), std::string(300, 'n'));
    std::optional<CFileThingOffer> offer = TakeFileThingHandle(nLong, 1);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->strPath.size(), 260u);
    EXPECT_EQ(offer->strName.size(), 260u);
}

TEST(XferWire, NamesThatWouldLeaveTheFolderAreNotPlain) {
    // Two dots are refused even inside a name, as "x..y" shows, while single dots in any place
    // pass below.
    for (const char* pszName : {"..", "a/b", "a\\b", "C:x", "a\x01", "", "x..y"})
        EXPECT_FALSE(IsPlainXferName(pszName)) << pszName;
    for (const char* pszName : {"a.txt", "photo 1.jpg", ".hidden", "a.b.c"})
        EXPECT_TRUE(IsPlainXferName(pszName)) << pszName;
}

TEST(XferWire, LinesStopAfterTheFirstLineEndAndKeepWhatFollows) {
    // The first line end is split between two pieces, and the second piece runs on into the file's
    // bytes. The reader must join the one and hold back the rest of the other.
    CXferLineReader reader(Pieces({"200\r", "\n2-1-6-2026-12-30-0\r\n3\r\n0\r\nab", "c"}));
    EXPECT_EQ(reader.ReadLine(), "200\r\n");
    CXferHead head;
    ASSERT_EQ(ReadXferHead(reader, head), EXferHeadResult::Ok);
    EXPECT_EQ(head.strDate, "2-1-6-2026-12-30-0");
    EXPECT_EQ(head.nSize, 3);
    EXPECT_EQ(head.nChecksum, 0);
    char buf[8] = {};
    // Bytes left over from the line reading come first, and the call returns these 2 rather than
    // waiting to fill the 8.
    EXPECT_EQ(reader.Receive(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(reader.Receive(buf, sizeof buf), 1);
    EXPECT_EQ(reader.Receive(buf, sizeof buf), 0);
}

TEST(XferWire, ALineIsCutAt511AndAClosedPeerGivesWhatCame) {
    CXferLineReader reader(Pieces({std::string(600, 'x') + "\r\n"}));
    // The stream has 602 characters: 511 come now, and the next read gives the other 89 with the
    // line end, so a cut line loses nothing.
    EXPECT_EQ(reader.ReadLine().size(), 511u);
    EXPECT_EQ(reader.ReadLine(), std::string(89, 'x') + "\r\n");
    // Empty text means that the peer closed; a blank line would still carry its line end.
    EXPECT_EQ(reader.ReadLine(), "");
    CXferLineReader partial(Pieces({"40"}));
    EXPECT_EQ(partial.ReadLine(), "40");
}

TEST(XferWire, HeadsWithBadDatesOrMissingLinesAreRefused) {
    struct Case {
        std::string strStream;
        EXferHeadResult result;
        int32_t nChecksum;
    };
    // A blank first line is a bad date because a line did arrive, whereas a line that never comes
    // is no response, even after a good date.
    for (const Case& c : std::initializer_list<Case>{
             {"1-6-2026-12-30-0\r\n3\r\n0\r\n", EXferHeadResult::BadDate, 0},     // six numbers
             {"\r\n3\r\n0\r\n", EXferHeadResult::BadDate, 0},                     // empty date
             {"2-1-13-2026-12-30-0\r\n3\r\n0\r\n", EXferHeadResult::BadDate, 0},  // month 13
             {"", EXferHeadResult::NoResponse, 0},
             {"2-1-6-2026-12-30-0\r\n3\r\n", EXferHeadResult::NoResponse, 0},
             {"2-1-6-2026-12-30-0\r\n3\r\n77\r\n", EXferHeadResult::Ok, 77},  // any checksum
         }) {
        SCOPED_TRACE(c.strStream);
        CXferLineReader reader(Pieces({c.strStream}));
        CXferHead head;
        EXPECT_EQ(ReadXferHead(reader, head), c.result);
        if (c.result == EXferHeadResult::Ok) {
            EXPECT_EQ(head.nChecksum, c.nChecksum);
        }
    }
    // Leading blanks and a sign are accepted, and too large a number stops at the highest value.
    // Text without digits gives 0, so a caller cannot tell it from a real zero.
    for (auto [pszLine, nValue] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"12\r\n", 12}, {" -5\r\n", -5}, {"x\r\n", 0}, {"99999999999\r\n", INT32_MAX}})
        EXPECT_EQ(XferLineNumber(pszLine), nValue) << pszLine;
}

}  // namespace
