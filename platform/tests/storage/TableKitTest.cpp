// The table kit: records found by their tag, changed and appended in transactions, memos of any
// size, and files that are not tables of the kit refused at the open.
#include "platform/storage/TableKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

namespace {

using platform::CTable;
using platform::CTableFieldDesc;
using platform::CTableTagDesc;
using platform::kTableFound;
using platform::kTableNotFound;
namespace fs = std::filesystem;

// Field numbers start at 1 in this order, so ID is 1, FLG 2, CNT 3 and SIZ 4. The helpers below
// use these bare numbers, so reordering the list breaks them.
const CTableFieldDesc kFields[] = {{"ID", 'C', 38, 0}, {"FLG", 'C', 2, 0}, {"CNT", 'X', 10, 0},
                                   {"SIZ", 'N', 12, 0}};
const CTableTagDesc kTags[] = {{"ID_ID", "ID", false}};

// The span only borrows the string's storage. A temporary passed as the argument lasts until the
// end of the calling statement and no longer.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads field 3 of the current record, so a Find that succeeded must come first. The copy goes by
// length, which keeps NUL bytes in the memo.
std::string Memo(CTable& t) {
    auto bytes = t.MemoBytes(t.FieldByNumber(3));
    return std::string(bytes.begin(), bytes.end());
}

// Stores a record as the resource cache does: seek, lock, append when new, assign, unlock.
void Put(CTable& t, const std::string& strId, int nKind, const std::string& strContent) {
    // Seek throws in natural order, so a tag has to be selected before it.
    t.SelectTag(t.TagByName("ID_ID"));
    bool bFound = t.Seek(strId) == kTableFound;
    // An empty tag returns to natural order. The record that Seek found must stay current across
    // this, since the assignments below write to it.
    t.SelectTag({});
    t.Lock();
    // The key is written only for a new record; a found one already holds it.
    if (!bFound) {
        t.AppendStart();
        t.AssignText(t.FieldByNumber(1), strId);
    }
    // FLG is declared as a character field but takes a number here. Its width of 2 means that 99
    // fits and 100 throws.
    t.AssignNumber(t.FieldByNumber(2), nKind);
    t.AssignMemo(t.FieldByNumber(3), Bytes(strContent));
    // Append completes what AppendStart began, so it follows the assignments. A found record needs
    // no such step: its changes are written by the end of the lock.
    if (!bFound) t.Append();
    t.Unlock();
    t.Flush();
}

// On success the match becomes the current record, ready for its fields to be read. The tag stays
// selected, unlike after Put.
bool Find(CTable& t, const std::string& strId) {
    t.SelectTag(t.TagByName("ID_ID"));
    return t.Seek(strId) == kTableFound;
}

class TableKitTest : public ::testing::Test {
protected:
    // Must be declared before m_file, whose initialiser calls Path() on it; members are built in
    // declaration order.
    testsupport::CTempFolder m_folder{"tablekit"};
    fs::path m_file = m_folder.Path() / "REMCACHE.DAT";
};

TEST_F(TableKitTest, RecordsAreFoundReplacedAndKeptAcrossAReopen) {
    auto t = CTable::Create(m_file, kFields, kTags);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FieldCount(), 4);
    // Numbers outside 1 to FieldCount() give an empty field instead of an exception, and an
    // unknown tag name behaves alike.
    EXPECT_FALSE(t->FieldByNumber(0));
    EXPECT_FALSE(t->FieldByNumber(5));
    EXPECT_FALSE(t->TagByName("ID_NAM"));
    Put(*t, "first", 10, "one");
    Put(*t, "second", 2, "two");
    Put(*t, "first", 14, "uno");  // replaces, keeps one record
    t->Close();

    t = CTable::Open(m_file);
    ASSERT_TRUE(t);
    ASSERT_TRUE(Find(*t, "first"));
    EXPECT_EQ(t->Number(t->FieldByNumber(2)), 14);
    EXPECT_EQ(Memo(*t), "uno");
    EXPECT_TRUE(t->Equals(t->FieldByNumber(1), Bytes("first")));
    // Equality covers the whole value, so a prefix of the stored text does not match.
    EXPECT_FALSE(t->Equals(t->FieldByNumber(1), Bytes("firs")));
    ASSERT_TRUE(Find(*t, "second"));
    EXPECT_EQ(t->Number(t->FieldByNumber(2)), 2);
    EXPECT_EQ(t->MemoLength(t->FieldByNumber(3)), 3u);
    // Put never assigns SIZ, and an unassigned number reads as 0.
    EXPECT_EQ(t->Number(t->FieldByNumber(4)), 0);
    EXPECT_FALSE(Find(*t, "third"));
    // Seek wants the whole key as well: "fir" must not land on "first".
    EXPECT_FALSE(Find(*t, "fir"));

    // A second record of "first" would show up as a second row after the first.
    t->Close();
    t = CTable::Open(m_file);
    ASSERT_TRUE(Find(*t, "first"));
    t->Lock();
    // Changing the key of the current record has to move it in the tag's order too, so the old key
    // misses and the new one hits.
    t->AssignText(t->FieldByNumber(1), "renamed");
    t->Unlock();
    EXPECT_FALSE(Find(*t, "first"));
    EXPECT_TRUE(Find(*t, "renamed"));
}

TEST_F(TableKitTest, AMemoOfAMegabyteRoundTrips) {
    std::string strBig(1 << 20, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (char& c : strBig)
        c = char(rng());
    {
        // The table goes out of scope without a Close, so its destruction must leave a file that
        // opens again with the memo complete.
        auto t = CTable::Create(m_file, kFields, kTags);
        ASSERT_TRUE(t);
        Put(*t, "big", 10, strBig);
    }
    auto t = CTable::Open(m_file);
    ASSERT_TRUE(t);
    ASSERT_TRUE(Find(*t, "big"));
    EXPECT_EQ(t->MemoLength(t->FieldByNumber(3)), strBig.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both megabyte strings on a
    // failure.
    EXPECT_TRUE(Memo(*t) == strBig);
}

TEST_F(TableKitTest, KeysAndValuesAreDataNeverSql) {
    // The quote in this key would end a string literal if the key were pasted into a statement. It
    // has to work as an ordinary key and read back unchanged.
    const std::string strEvil = "a'; DROP TABLE records;--";
    const std::string strQuote = "x\" OR 1=1 --";
    auto t = CTable::Create(m_file, kFields, kTags);
    ASSERT_TRUE(t);
    Put(*t, "plain", 10, "p");
    Put(*t, strEvil, 10, strQuote);
    t->Close();
    t = CTable::Open(m_file);
    ASSERT_TRUE(t);
    ASSERT_TRUE(Find(*t, strEvil));
    EXPECT_EQ(t->Text(t->FieldByNumber(1)), strEvil);
    EXPECT_EQ(Memo(*t), strQuote);
    EXPECT_TRUE(Find(*t, "plain"));
    // This text was stored only as a memo, so no key equals it. Taken as a condition, its OR 1=1
    // would match any record.
    EXPECT_FALSE(Find(*t, strQuote));
}

TEST_F(TableKitTest, TextsAreCutToTheFieldAndSoAreKeys) {
    const std::string strLong(50, 'k');
    auto t = CTable::Create(m_file, kFields, kTags);
    ASSERT_TRUE(t);
    Put(*t, strLong, 2, "");
    // The 50 letters were stored as 38. The 38-letter key finds the record and so does the full
    // one below, which shows that Seek cuts its argument to the field width as AssignText does.
    ASSERT_TRUE(Find(*t, strLong.substr(0, 38)));
    EXPECT_EQ(t->Text(t->FieldByNumber(1)).size(), 38u);
    EXPECT_TRUE(Find(*t, strLong));
    // Bytes of every value, NUL and spaces included, stay as they are.
    const std::string strBinary("\0 a\xFF ", 5);
    Put(*t, strBinary, 2, strBinary);
    ASSERT_TRUE(Find(*t, strBinary));
    EXPECT_EQ(t->Text(t->FieldByNumber(1)), strBinary);
    // These are the first four of the five bytes, without the last space. The miss shows that
    // trailing spaces count in a key.
    EXPECT_FALSE(Find(*t, std::string("\0 a\xFF", 4)));
}

TEST_F(TableKitTest, AnAbandonedLockLeavesNothingBehind) {
    auto t = CTable::Create(m_file, kFields, kTags);
    ASSERT_TRUE(t);
    Put(*t, "kept", 10, "old");
    // Makes "kept" the current record, which the memo assignment inside the lock then changes.
    ASSERT_TRUE(Find(*t, "kept"));
    t->Lock();
    t->AssignMemo(t->FieldByNumber(3), Bytes("new"));
    t->AppendStart();  // writes the change to "kept" inside the transaction
    t->AssignText(t->FieldByNumber(1), "added");
    t->Append();
    // Abandon undoes the memo change and the appended record together and also ends the lock, so
    // no Unlock follows.
    t->Abandon();
    EXPECT_FALSE(t->Locked());
    EXPECT_FALSE(Find(*t, "added"));
    ASSERT_TRUE(Find(*t, "kept"));
    EXPECT_EQ(Memo(*t), "old");
}

TEST_F(TableKitTest, MisusesRaiseTheKitsException) {
    auto t = CTable::Create(m_file, kFields, kTags);
    ASSERT_TRUE(t);
    auto flg = t->FieldByNumber(2);
    EXPECT_THROW(t->Seek("x"), platform::TableException);  // natural order
    EXPECT_THROW(t->AssignText(flg, "1"), platform::TableException);  // no current record
    EXPECT_THROW(t->Append(), platform::TableException);
    // From here a record is under construction, so the exceptions below come from the value or the
    // field type and not from a lack of a record.
    t->AppendStart();
    EXPECT_THROW(t->AssignNumber(flg, 100), platform::TableException);  // wider than 2
    // SIZ is 12 wide and 1e13 needs 14 digits.
    EXPECT_THROW(t->AssignNumber(t->FieldByNumber(4), 1e13), platform::TableException);
    EXPECT_THROW(t->AssignMemo(flg, Bytes("x")), platform::TableException);
    EXPECT_THROW(t->AssignText(t->FieldByNumber(4), "1"), platform::TableException);
    // A default-made Field refers to no field of the table.
    EXPECT_THROW(t->Number(CTable::Field{}), platform::TableException);
    // The refused assignments must leave the started record usable. Both values fill their fields
    // exactly, with 2 and 12 digits, and a double holds twelve nines without rounding.
    t->AssignNumber(flg, 99);
    t->AssignNumber(t->FieldByNumber(4), 999999999999.0);
    t->Append();
    EXPECT_EQ(t->Number(flg), 99);
    EXPECT_EQ(t->Number(t->FieldByNumber(4)), 999999999999.0);
    t->Close();
    EXPECT_THROW(t->Flush(), platform::TableException);
}

TEST_F(TableKitTest, DescriptionsTheKitCannotKeepAreRefused) {
    struct Case {
        const char* pszWhy;
        std::vector<CTableFieldDesc> fields;
        std::vector<CTableTagDesc> tags;
    };
    const CTableFieldDesc id{"ID", 'C', 38, 0};
    // The cases about tags use valid fields, so only the tag can cause the refusal.
    for (const Case& c : std::initializer_list<Case>{
             {"no fields", {}, {}},
             {"lower-case name", {{"id", 'C', 38, 0}}, {}},
             {"name of 11", {{"ABCDEFGHIJK", 'C', 3, 0}}, {}},
             {"unknown type", {{"ID", 'L', 1, 0}}, {}},
             {"date not 8 wide", {{"ID", 'D', 6, 0}}, {}},
             {"zero width", {{"ID", 'C', 0, 0}}, {}},
             {"decimals not below width", {{"N", 'N', 2, 2}}, {}},
             {"twice the same field", {id, id}, {}},
             {"tag on a missing field", {id}, {{"T", "NAM", false}}},
             {"tag on a memo", {id, {"CNT", 'X', 10, 0}}, {{"T", "CNT", false}}},
             {"tag named badly", {id}, {{"t'", "ID", false}}}}) {
        SCOPED_TRACE(c.pszWhy);
        EXPECT_FALSE(CTable::Create(m_file, c.fields, c.tags));
        // A refusal must come without leaving a file behind, which also gives the next case a
        // clean start.
        EXPECT_FALSE(fs::exists(m_file));
    }
}

// Dates are "CCYYMMDD" of a real day, or empty; they come back as written after a reopen.
TEST_F(TableKitTest, DateFieldsHoldRealDatesOnly) {
    const CTableFieldDesc fields[] = {{"NAM", 'C', 8, 0}, {"FIRST", platform::kFieldDate, 8, 0}};
    auto t = CTable::Create(m_file, fields, {});
    ASSERT_TRUE(t);
    t->AppendStart();
    const CTable::Field date = t->FieldByNumber(2);
    // In turn: seven digits, 29 February of a common year, month 13, month and day zero, dashes,
    // and eight spaces, which do not count as the empty date. Each throw must leave the started
    // record intact for the assignment after the loop.
    for (const char* pszBad :
         {"2023022", "20230229", "20231301", "20230000", "2023-1-1", "        "}) {
        SCOPED_TRACE(pszBad);
        EXPECT_THROW(t->AssignText(date, pszBad), platform::TableException);
    }
    t->AssignText(date, "20240229");
    t->Append();
    t->AppendStart();
    t->AssignText(date, "");
    t->Append();
    t->Close();
    t = CTable::Open(m_file);
    ASSERT_TRUE(t);
    // Open is given no description, so the type must have been read from the file.
    EXPECT_EQ(t->FieldDesc(t->FieldByNumber(2)).cType, platform::kFieldDate);
}

// Every error reaches the hook with its kind, the database's code and the file; a folder that
// holds the table's name is never replaced.
TEST_F(TableKitTest, ErrorsReachTheHook) {
    std::vector<std::string> seen;
    // The hook is shared by all tables and captures a local by reference, so it has to be cleared
    // before this test returns.
    platform::SetTableErrorHook([&](int nError, int nCode, const std::string& strText) {
        seen.push_back(std::to_string(nError) + " " + std::to_string(nCode) + " " +
                       strText.substr(strText.rfind(": ") + 2));
    });
    EXPECT_FALSE(CTable::Open(m_file));
    fs::create_directories(m_file);
    EXPECT_FALSE(CTable::Create(m_file, kFields, kTags));
    EXPECT_TRUE(fs::is_directory(m_file));
    // This refusal returns false without calling the hook: the expected list has no entry for it.
    EXPECT_FALSE(platform::DeleteTableFile(m_file));
    fs::remove(m_file);
    auto t = CTable::Create(m_file, kFields, kTags);
    ASSERT_TRUE(t);
    EXPECT_THROW(t->Seek("x"), platform::TableException);
    // With the hook cleared the next Seek still throws, but nothing is added to the list.
    platform::SetTableErrorHook({});
    EXPECT_THROW(t->Seek("x"), platform::TableException);
    EXPECT_EQ(seen, (std::vector<std::string>{"2 0 no such table file",
                                              "1 0 what holds the name cannot be replaced",
                                              "4 0 seek without a tag"}));
}

TEST_F(TableKitTest, FilesThatAreNoTablesOfTheKitCannotBeOpened) {
    EXPECT_FALSE(CTable::Open(m_file));  // missing
    {
        std::ofstream out(m_file, std::ios::binary);
        std::mt19937 rng(3);
        for (int i = 0; i < 8192; ++i)
            out.put(char(rng()));
    }
    EXPECT_FALSE(CTable::Open(m_file));
    // A table whose records lost a field's column.
    ASSERT_TRUE(CTable::Create(m_file, kFields, kTags));
    // The untouched file opens, so the refusal after the edit is due to the changed byte alone.
    ASSERT_TRUE(CTable::Open(m_file));
    {
        // Opening with both in and out keeps the contents; out alone would empty the file.
        std::fstream io(m_file, std::ios::in | std::ios::out | std::ios::binary);
        std::string strAll((std::istreambuf_iterator<char>(io)), {});
        size_t n = strAll.find("f3 REAL");
        ASSERT_NE(n, std::string::npos);
        // Steps over the "f" and overwrites one digit, so the file keeps its length and all its
        // other bytes.
        io.seekp(std::streamoff(n + 1));
        io.put('9');  // f9 instead of f3
    }
    EXPECT_FALSE(CTable::Open(m_file));
    // A table file cut short.
    ASSERT_TRUE(CTable::Create(m_file, kFields, kTags));
    {
        auto t = CTable::Open(m_file);
        // Fifty memos of 3000 bytes make 150000 bytes of content, so halving the file cuts away
        // real data.
        for (int i = 0; i < 50; ++i)
            Put(*t, "id" + std::to_string(i), 2, std::string(3000, char('a' + i % 26)));
    }
    fs::resize_file(m_file, fs::file_size(m_file) / 2);
    EXPECT_FALSE(CTable::Open(m_file));
}

TEST_F(TableKitTest, DeletingATableFileTakesItsJournalAlong) {
    ASSERT_TRUE(CTable::Create(m_file, kFields, kTags));
    fs::path journal = m_file;
    // += joins the suffix to the file name itself, giving REMCACHE.DAT-journal; the / operator
    // would name an entry below it.
    journal += "-journal";
    std::ofstream(journal) << "left by a crash";
    EXPECT_TRUE(platform::DeleteTableFile(m_file));
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(platform::DeleteTableFile(m_file));  // nothing there: done as well
}

}  // namespace
