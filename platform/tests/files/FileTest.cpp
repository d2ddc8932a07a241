/*
 * Checks a file class that offers Windows-style flags, sharing rules and error numbers on a POSIX
 * system. Failures arrive in two ways: Open returns false and fills in a FileException, while the
 * constructor and the other operations throw one, which Thrown turns into a value to compare. The
 * fixture gives each test a fresh folder, and ReadAll reads results back without going through the
 * class under test. A second group covers file kinds, permissions, times and renaming.
 */
#include "platform/files/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "platform/process/LastError.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using platform::EFileCause;
using platform::File;
using platform::FileException;

constexpr uint32_t kCreate = File::modeCreate | File::modeWrite | File::shareExclusive;
constexpr uint32_t kReadShared = File::modeRead | File::shareDenyWrite;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exception an action throws, or a cause of None when it throws none.
template <typename F>
FileException Thrown(F action) {
    // Catches only the class's own exception; another type passes through and fails the test.
    try {
        action();
    } catch (const FileException& e) {
        return e;
    }
    return FileException();
}

class FileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& strName) const {
        return (m_folder.Path() / strName).string();
    }
    testsupport::CTempFolder m_folder{"file"};
};

TEST_F(FileTest, WritesReadsSeeksAndKnowsItsLengthAndPath) {
    std::string strPath = PathOf("plain.dat");
    File file(strPath, File::modeCreate | File::modeReadWrite | File::shareExclusive);
    EXPECT_EQ(file.GetFilePath(), strPath);
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetPosition(), 10u);
    // Four bytes back from the end of ten is offset 6, so the read of eight bytes below gets the
    // remaining four.
    EXPECT_EQ(file.Seek(-4, File::end), 6u);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 4u) << "short only at the end";
    EXPECT_EQ(std::string(buf, 4), "6789");
    file.SeekToBegin();
    // Relative to the start just sought, so the next two bytes are 3 and 4.
    EXPECT_EQ(file.Seek(3, File::current), 3u);
    EXPECT_EQ(file.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "34");
    EXPECT_EQ(file.SeekToEnd(), 10u);
    // Reading at the end returns zero and does not throw.
    EXPECT_EQ(file.Read(buf, 1), 0u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetFilePath(), "");
    EXPECT_EQ(ReadAll(strPath), "0123456789");
}

TEST_F(FileTest, CreateEmptiesUnlessToldNotTo) {
    std::string strPath = m_folder.Write("old.dat", "old content").string();
    // Without truncation the three bytes overwrite the start and the rest stays. The temporary
    // closes its file at the end of the statement, before the content is read back.
    File(strPath, kCreate | File::modeNoTruncate).Write("OLD", 3);
    EXPECT_EQ(ReadAll(strPath), "OLD content");
    File(strPath, kCreate).Write("new", 3);
    EXPECT_EQ(ReadAll(strPath), "new");
}

TEST_F(FileTest, OpenFailuresCarryCauseSystemErrorAndPath) {
    std::string strFolder = m_folder.Path().string();
    std::string strFile = m_folder.Write("there.dat", "x").string();
    // Flags and path with the cause and the system error they must produce. A folder is denied
    // even for reading, although POSIX itself would open it. Two access modes at once are an
    // invalid parameter, and a null byte inside the path is refused rather than cutting the path
    // short.
    struct Case {
        std::string strPath;
        uint32_t nFlags;
        EFileCause cause;
        uint32_t nOsError;
    };
    for (const Case& c : std::initializer_list<Case>{
             {strFolder + "/missing.dat", kReadShared, EFileCause::FileNotFound, 2},
             {strFolder + "/no/such/folder.dat", kCreate, EFileCause::BadPath, 3},
             {strFolder, kReadShared, EFileCause::AccessDenied, 5},
             {strFolder, kCreate, EFileCause::AccessDenied, 5},
             {strFile, File::modeWrite | File::modeReadWrite, EFileCause::Generic, 87},
             {strFile, File::modeRead | 0x70, EFileCause::Generic, 87},
             {strFile + std::string("\0.x", 3), kReadShared, EFileCause::BadPath, 161},
         }) {
        SCOPED_TRACE(c.strPath);
        File file;
        FileException error;
        EXPECT_FALSE(file.Open(c.strPath, c.nFlags, &error));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.Cause(), c.cause);
        EXPECT_EQ(error.OsError(), c.nOsError);
        // The path comes back whole, including an embedded null byte.
        EXPECT_EQ(error.Path(), c.strPath);
        // The message is a C string, so only the part of the path before a null byte can be looked
        // for.
        EXPECT_NE(std::string(error.what()).find(c.strPath.c_str()), std::string::npos);

        // The constructor must fail with the same cause and number as Open.
        FileException thrown = Thrown([&] { File(c.strPath, c.nFlags); });
        EXPECT_EQ(thrown.Cause(), c.cause);
        EXPECT_EQ(thrown.OsError(), c.nOsError);
    }
}

TEST_F(FileTest, AReadOnlyFileRefusesWriters) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    std::string strPath = m_folder.Write("ro.dat", "x").string();
    // The test owns the file, so the missing write bit is what refuses the open.
    chmod(strPath.c_str(), 0444);
    FileException error = Thrown([&] { File(strPath, File::modeWrite); });
    EXPECT_EQ(error.Cause(), EFileCause::AccessDenied);
    EXPECT_EQ(error.OsError(), 5u);
}

TEST_F(FileTest, SharingThroughLocks) {
    std::string strPath = m_folder.Write("shared.dat", "shared content").string();
    constexpr uint32_t kExclusiveRead = File::modeRead | File::shareExclusive;
    constexpr uint32_t kCompatRead = File::modeRead;
    constexpr uint32_t kOpenNone = File::modeRead | File::shareDenyNone;
    constexpr uint32_t kWriteNone = File::modeWrite | File::shareDenyNone;
    constexpr uint32_t kRewrite = File::modeCreate | File::modeWrite | File::shareExclusive;
    // Both sides have to agree: the second open fails if the first denies it, and also if the
    // second itself demands more exclusivity than the first leaves. Thus a rewrite is refused even
    // after a first open that denies nothing. A first open without a share flag keeps a second
    // reader out too.
    struct Case {
        uint32_t nFirst, nSecond;
        bool bShared;
    };
    for (auto [nFirst, nSecond, bShared] : std::initializer_list<Case>{
             {kReadShared, kReadShared, true},
             {kOpenNone, kOpenNone, true},
             {kOpenNone, kWriteNone, true},
             {kReadShared, kOpenNone, true},
             {kExclusiveRead, kOpenNone, false},
             {kCompatRead, kReadShared, false},
             {kReadShared, kRewrite, false},
             {kOpenNone, kRewrite, false},
             {kRewrite | File::modeNoTruncate, kReadShared, false},
         }) {
        SCOPED_TRACE(std::to_string(nFirst) + " then " + std::to_string(nSecond));
        // Both files close at the end of each round, so no lock reaches the next row.
        File first(strPath, nFirst);
        File second;
        FileException error;
        EXPECT_EQ(second.Open(strPath, nSecond, &error), bShared);
        if (!bShared) {
            EXPECT_EQ(error.Cause(), EFileCause::SharingViolation);
            EXPECT_EQ(error.OsError(), 32u);
        }
        // Another process is held off the same way.
        int nChild = testsupport::InChild([&] {
            File other;
            FileException e;
            return other.Open(strPath, nSecond, &e) ? 0 : int(e.Cause());
        });
        EXPECT_EQ(nChild, bShared ? 0 : int(EFileCause::SharingViolation));
    }
    // Two rows tried to create with truncation and were refused, so the emptying has to wait until
    // the sharing lock is held. Truncating as part of the system's open call would already have
    // destroyed the content.
    EXPECT_EQ(ReadAll(strPath), "shared content") << "a refused create empties nothing";
    File again(strPath, File::modeRead | File::shareExclusive);
    EXPECT_TRUE(again.IsOpen()) << "every lock went with its file";
}

// Both files are in one process, yet they must hold each other off. Classic POSIX record locks
// belong to the process and would let the second file through, so the lock has to belong to the
// open file.
TEST_F(FileTest, RangeLocksHoldOffOtherOpensUntilUnlockedOrClosed) {
    std::string strPath = m_folder.Write("ranges.dat", "0123456789").string();
    constexpr uint32_t kShared = File::modeReadWrite | File::shareDenyNone;
    File first(strPath, kShared);
    File second(strPath, kShared);
    ASSERT_EQ(first.LockRange(2, 4), 0u);  // bytes 2 .. 5
    struct Case {
        uint64_t nOffset, nLength;
        uint32_t nResult;
    };
    // With bytes 2 to 5 locked, 5+3 covers 5 to 7 and meets byte 5, while 6+4 starts just behind.
    // The result 33 is the system error for a lock violation.
    for (auto [nOffset, nLength, nResult] : std::initializer_list<Case>{
             {5, 3, 33u},   // overlaps the last byte
             {0, 3, 33u},   // overlaps the first byte
             {6, 4, 0u},    // right after
             {0, 2, 0u},    // right before
             {3, 0, 0u},    // no bytes: nothing to lock
             {100, 5, 0u},  // beyond the end of the file
         }) {
        SCOPED_TRACE(std::to_string(nOffset) + "+" + std::to_string(nLength));
        EXPECT_EQ(second.LockRange(nOffset, nLength), nResult);
        if (nResult == 0) {
            // Released at once, so that the next row meets only the first file's lock.
            EXPECT_EQ(second.UnlockRange(nOffset, nLength), 0u);
        }
    }
    // Another process is held off the same way.
    EXPECT_EQ(testsupport::InChild([&] {
                  File other(strPath, kShared);
                  return int(other.LockRange(4, 1));
              }),
              33);
    EXPECT_EQ(first.UnlockRange(2, 4), 0u);
    EXPECT_EQ(second.LockRange(3, 2), 0u);
    // Bytes 0 to 9 include 3 and 4, which the second file now holds.
    EXPECT_EQ(first.LockRange(0, 10), 33u);
    second.Close();  // closing lets go of every range
    EXPECT_EQ(first.LockRange(0, 10), 0u);
    // On a closed file the call returns error 6 and does not throw.
    EXPECT_EQ(second.LockRange(0, 1), 6u);
}

TEST_F(FileTest, SeekingBeforeTheStartFailsAndKeepsThePosition) {
    File file(m_folder.Write("seek.dat", "0123").string(), kReadShared);
    file.Seek(2, File::begin);
    // From position 2 in a file of four bytes, each row aims at offset -1: 0 - 1, 2 - 3 and 4 - 5.
    for (auto [nOffset, nFrom] : std::initializer_list<std::pair<int64_t, int>>{
             {-1, File::begin}, {-3, File::current}, {-5, File::end}}) {
        FileException error = Thrown([&] { file.Seek(nOffset, nFrom); });
        EXPECT_EQ(error.Cause(), EFileCause::BadSeek);
        EXPECT_EQ(error.OsError(), 131u);
        EXPECT_FALSE(platform::SystemErrorText(131).empty());
    }
    // The offset is harmless here, so the unknown origin alone causes the failure.
    EXPECT_EQ(Thrown([&] { file.Seek(0, 7); }).Cause(), EFileCause::BadSeek);
    EXPECT_EQ(file.GetPosition(), 2u);
}

TEST_F(FileTest, AFullDiskIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // On Linux this device accepts opening but fails each write as if the disk were full. The
    // error has to come from Write itself, not from a later close.
    File file("/dev/full", File::modeWrite | File::shareDenyNone);
    FileException error = Thrown([&] { file.Write("x", 1); });
    EXPECT_EQ(error.Cause(), EFileCause::DiskFull);
    EXPECT_EQ(error.OsError(), 112u);
    EXPECT_EQ(error.Path(), "/dev/full");
}

// SetLength cuts or extends with zeros and leaves the position where it was, also beyond the
// new end; a file opened for reading cannot change its length.
TEST_F(FileTest, SetLengthCutsAndExtendsInPlace) {
    std::string strPath = PathOf("length.dat");
    File file(strPath, File::modeCreate | File::modeReadWrite | File::shareExclusive);
    file.Write("0123456789", 10);
    file.SetLength(4);
    EXPECT_EQ(file.GetLength(), 4u);
    // The position is now beyond the end of the four remaining bytes.
    EXPECT_EQ(file.GetPosition(), 10u);
    file.SetLength(6);
    file.Close();
    // The two added bytes are zeros, not the old 4 and 5. The explicit size keeps them in the
    // expected string.
    EXPECT_EQ(ReadAll(strPath), std::string("0123\0\0", 6));

    File reader(strPath, kReadShared);
    FileException error = Thrown([&] { reader.SetLength(0); });
    // Only some cause is required here; what counts is that the length stays 6.
    EXPECT_NE(error.Cause(), EFileCause::None);
    EXPECT_EQ(reader.GetLength(), 6u);
}

TEST_F(FileTest, AClosedFileRefusesEveryOperation) {
    File file;
    char ch;
    // Nothing has been opened, so each operation must stop with the same cause and number before
    // it uses its arguments.
    for (FileException error :
         {Thrown([&] { file.Read(&ch, 1); }), Thrown([&] { file.Write(&ch, 1); }),
          Thrown([&] { file.Seek(0, File::begin); }), Thrown([&] { file.GetLength(); }),
          Thrown([&] { file.SetLength(0); })}) {
        EXPECT_EQ(error.Cause(), EFileCause::InvalidFile);
        EXPECT_EQ(error.OsError(), 6u);
    }
    // Closing is the exception: on a file that is not open it does nothing.
    EXPECT_NO_THROW(file.Close());
}

TEST_F(FileTest, MovingHandsTheFileOn) {
    std::string strPath = PathOf("moved.dat");
    File first(strPath, kCreate);
    File second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.GetFilePath(), strPath);
    second.Write("ab", 2);
    File third;
    third = std::move(second);
    // The position moves along with the file, so c lands behind ab without a seek.
    third.Write("c", 1);
    third.Close();
    EXPECT_EQ(ReadAll(strPath), "abc");
}

TEST(FileCause, SystemErrorsMapAsTheClassLibraryMapsThem) {
    struct Case {
        uint32_t nOsError;
        EFileCause cause;
    };
    // Codes with a cause of their own map to it, 0 means no error, and 87 stands for the codes
    // that fall back to Generic.
    for (auto [nOsError, cause] : std::initializer_list<Case>{
             {0, EFileCause::None},
             {2, EFileCause::FileNotFound},
             {3, EFileCause::BadPath},
             {4, EFileCause::TooManyOpenFiles},
             {32, EFileCause::SharingViolation},
             {33, EFileCause::LockViolation},
             {38, EFileCause::EndOfFile},
             {112, EFileCause::DiskFull},
             {87, EFileCause::Generic},
         }) {
        SCOPED_TRACE(nOsError);
        EXPECT_EQ(platform::FileCauseFromSystemError(nOsError), cause);
    }
}

}  // namespace

namespace {

// Adds nothing to the base; it reuses its folder and helpers under a separate suite name.
class FileInfoTest : public FileTest {};

// Kinds and write permission by handle and by name; times set to the 100-ns unit come back so.
TEST_F(FileInfoTest, KindsPermissionsAndTimes) {
    std::string strPath = PathOf("info.dat");
    File file(strPath, kCreate);
    platform::CFileStat stat = file.Stat();
    EXPECT_EQ(stat.m_kind, platform::EFileKind::Plain);
    EXPECT_TRUE(stat.m_bOwnerWrite);
    // A second has ten million units, so the last seven digits are fractions of it: 1234567 is
    // 0.1234567 s. The odd last digit would be lost if times were kept in microseconds.
    const uint64_t nAccess = 130000000001234567ull, nWrite = 131000000007654321ull;
    file.SetTimes(nAccess, nWrite);
    file.SetTimes(std::nullopt, std::nullopt);  // nothing given, nothing changed
    stat = file.Stat();
    EXPECT_EQ(stat.m_nLastAccess, nAccess);
    EXPECT_EQ(stat.m_nLastWrite, nWrite);
    // There is no call to set the creation time, so only its presence is checked.
    EXPECT_NE(stat.m_nCreation, 0u);

    // Returns 0 or a system error number instead of throwing, as the missing file below shows.
    EXPECT_EQ(platform::SetFileWritable(strPath, false), 0u);
    // The result is optional and is dereferenced only for paths known to exist.
    EXPECT_FALSE(platform::FileStatOf(strPath)->m_bOwnerWrite);
    EXPECT_EQ(platform::SetFileWritable(strPath, true), 0u);
    EXPECT_TRUE(platform::FileStatOf(strPath)->m_bOwnerWrite);

    EXPECT_EQ(platform::FileStatOf(m_folder.Path().string())->m_kind,
              platform::EFileKind::Directory);
    // Looks through the open handle, whereas FileStatOf goes by name.
    EXPECT_EQ(File("/dev/null", File::modeRead).Stat().m_kind, platform::EFileKind::CharDevice);
    uint32_t nError = 0;
    EXPECT_FALSE(platform::FileStatOf(PathOf("missing"), &nError));
    EXPECT_EQ(nError, 2u);
    EXPECT_EQ(platform::SetFileWritable(PathOf("missing"), true), 2u);
}

TEST_F(FileInfoTest, NewOnlyCreatesAndRenamesReplaceOnlyWhenAsked) {
    std::string strOld = PathOf("old.dat"), strNew = PathOf("new.dat");
    File(strOld, kCreate).Write("old", 3);
    File(strNew, kCreate).Write("new", 3);
    FileException error;
    File file;
    // The flags would normally empty the file, so the refusal must come before any truncation.
    EXPECT_FALSE(file.Open(strNew, kCreate | File::modeCreateNew, &error));
    EXPECT_EQ(error.OsError(), 80u);
    EXPECT_EQ(ReadAll(strNew), "new");
    // An existing target is reported as 183 by a rename but as 80 by an open; both files must be
    // left as they were.
    EXPECT_EQ(platform::RenameFile(strOld, strNew, false), 183u);
    EXPECT_EQ(ReadAll(strOld), "old");
    EXPECT_EQ(ReadAll(strNew), "new");
    EXPECT_EQ(platform::RenameFile(strOld, strNew, true), 0u);
    EXPECT_FALSE(std::filesystem::exists(strOld));
    EXPECT_EQ(ReadAll(strNew), "old");
    // The source went with the rename before, so the second attempt finds no file.
    EXPECT_EQ(platform::RenameFile(strOld, strNew, true), 2u);
}

TEST_F(FileInfoTest, WritePartReportsAFullDiskOnlyWhenNothingWasWritten) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    File full("/dev/full", File::modeWrite | File::shareDenyNone);
    // Not a single byte was written, so there is no partial count to return and the error is
    // thrown.
    EXPECT_EQ(Thrown([&] { full.WritePart("x", 1); }).OsError(), 112u);
    File file(PathOf("part.dat"), kCreate);
    EXPECT_EQ(file.WritePart("abc", 3), 3u);
    // Writing nothing returns zero as a success and is not mistaken for a full disk.
    EXPECT_EQ(file.WritePart("", 0), 0u);
    file.Flush();
    // The file is still open for exclusive use, but ReadAll opens it without the class's sharing
    // check.
    EXPECT_EQ(ReadAll(PathOf("part.dat")), "abc");
}

}  // namespace
