/*
 * Stores a table of typed fields in an SQLite database and works on it through one current record
 * held in memory. CTable::Create and CTable::Open hand out a table only once its description has
 * been checked. Seek or Append makes a record current, Load reads it on first use, and assignments
 * change only the buffer until WritePending puts it into the file. A new record needs AppendStart,
 * then its assignments, then Append. SQL with parameters runs through CStatement, which borrows a
 * statement cached in CTableDb. Failures reach the error hook first; Create and Open then answer
 * null, while an open table throws TableException.
 */
#include "platform/storage/TableKit.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/files/ScratchFolder.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Marks a database as a table of this kit ("TKIT").
constexpr int32_t kApplicationId = 0x544B4954;
// A call that finds the database locked by another connection keeps trying this long before it
// fails as busy.
constexpr int kBusyTimeoutMs = 10000;
// The limit holds for tag names too, since both go through ValidName.
constexpr size_t kMaxFieldName = 10;
constexpr int kMaxWidth = 65535;
// Counts every printed character, sign and decimal point included, because AssignNumber measures
// the formatted text.
constexpr int kMaxNumericWidth = 19;

// Only numbers ever go into SQL text: records live in "records", field k (from 0) in column
// "f<k>", tag k's index is "tag<k>".
constexpr char kSqlSchema[] =
    "CREATE TABLE kit_fields(num INTEGER PRIMARY KEY, name BLOB NOT NULL, type BLOB NOT NULL,"
    " width INTEGER NOT NULL, decimals INTEGER NOT NULL);"
    "CREATE TABLE kit_tags(num INTEGER PRIMARY KEY, name BLOB NOT NULL, field INTEGER NOT NULL,"
    " uniq INTEGER NOT NULL);";
constexpr char kSqlInsertField[] =
    "INSERT INTO kit_fields(num, name, type, width, decimals) VALUES(?1, ?2, ?3, ?4, ?5)";
constexpr char kSqlInsertTag[] = "INSERT INTO kit_tags(num, name, field, uniq) VALUES(?1, ?2, ?3, ?4)";
constexpr char kSqlFields[] = "SELECT num, name, type, width, decimals FROM kit_fields ORDER BY num";
// The uniq column is not read back: the index made by Create enforces uniqueness by itself.
constexpr char kSqlTags[] = "SELECT num, name, field FROM kit_tags ORDER BY num";
// Ordered by position, so that Open can compare the n-th column with Column(n).
constexpr char kSqlColumns[] = "SELECT name FROM pragma_table_info('records') ORDER BY cid";

std::string Column(size_t n) { return "f" + std::to_string(n); }

// Takes a capital letter followed by capitals, digits and underscores: "NAME_1" passes, while
// "1NAME" and "name" do not. The ranges are spelled out, so the locale has no say.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxFieldName) return false;
    if (name[0] < 'A' || name[0] > 'Z') return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::mutex g_hookMutex;
TableErrorHook g_hook;  // guarded by g_hookMutex

// The hook is copied under the lock and called after it is released, so a hook may itself call
// SetTableErrorHook without blocking on g_hookMutex.
void Report(int nError, int nCode, const std::string& strText) {
    TableErrorHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook) hook(nError, nCode, strText);
}

// The empty text is valid and stands for a date not filled in. February has 29 days in the table,
// and the leap year rule then sorts out the 29th: 20000229 passes, 19000229 does not.
bool ValidDate(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() != size_t(kDateWidth)) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int nYear = std::atoi(std::string(text.substr(0, 4)).c_str());
    const int nMonth = std::atoi(std::string(text.substr(4, 2)).c_str());
    const int nDay = std::atoi(std::string(text.substr(6, 2)).c_str());
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > kDays[nMonth - 1]) return false;
    const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    return !(nMonth == 2 && nDay == 29 && !bLeap);
}

// Open applies the same test to descriptions read from a file, so a change to these limits also
// decides which existing tables can still be opened.
bool ValidField(const CTableFieldDesc& f) {
    if (!ValidName(f.strName)) return false;
    switch (f.cType) {
    case kFieldChar: return f.nWidth >= 1 && f.nWidth <= kMaxWidth && f.nDecimals == 0;
    case kFieldNumeric:
        return f.nWidth >= 1 && f.nWidth <= kMaxNumericWidth && f.nDecimals >= 0 &&
               f.nDecimals < f.nWidth;
    case kFieldMemo: return f.nWidth >= 0 && f.nDecimals == 0;
    case kFieldDate: return f.nWidth == kDateWidth && f.nDecimals == 0;
    default: return false;
    }
}

// Code 0 marks a wrong use of the table, any other code an SQLite failure. The hook hears of it
// before the exception leaves, so a caller that catches the exception need not report it again.
[[noreturn]] void Raise(const std::string& strWhat, int nCode) {
    Report(nCode ? kTableErrorAccess : kTableErrorMisuse, nCode, strWhat);
    throw TableException(strWhat, nCode);
}

// A journal left by a crash would be rolled back into whatever file next bears the name.
std::vector<fs::path> CompanionFiles(const fs::path& file) {
    std::vector<fs::path> files{file};
    for (const char* pszSuffix : {"-journal", "-wal", "-shm"}) {
        // The suffix is joined to the file name itself: "a.tbl" gives "a.tbl-journal", where the /
        // operator would name an entry inside a folder.
        fs::path companion = file;
        companion += pszSuffix;
        files.push_back(std::move(companion));
    }
    return files;
}

}  // namespace

// One connection with its prepared statements, used by one table at a time.
struct CTableDb {
    // Owned. It can be set even when opening failed, and the destructor closes it then too.
    sqlite3* m_pDb = nullptr;
    std::string m_strPath;
    // Keyed by the exact SQL text; the statements are owned here and finalised before the
    // connection is closed.
    std::map<std::string, sqlite3_stmt*> m_statements;

    ~CTableDb() {
        for (auto& [text, pStmt] : m_statements)
            sqlite3_finalize(pStmt);
        if (m_pDb) sqlite3_close_v2(m_pDb);
    }

    // The message is the connection's latest one, so this has to be called before another SQLite
    // call on it replaces the text.
    [[noreturn]] void Fail(int rc) const {
        const char* pszMessage = m_pDb ? sqlite3_errmsg(m_pDb) : sqlite3_errstr(rc);
        Raise(m_strPath + ": " + pszMessage, rc);
    }
    void Check(int rc) const {
        if (rc != SQLITE_OK) Fail(rc);
    }
    // Not cached, and it accepts several statements in one string, which kSqlSchema relies on.
    void Run(const char* pszSql) {
        Check(sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, nullptr));
    }
    // Equal text gives the same statement object, so two CStatement objects with the same text
    // must not be alive at once. A text that fails to prepare raises before it can enter the map.
    sqlite3_stmt* Statement(const std::string& strSql) {
        auto it = m_statements.find(strSql);
        if (it != m_statements.end()) return it->second;
        sqlite3_stmt* pStmt = nullptr;
        Check(sqlite3_prepare_v2(m_pDb, strSql.c_str(), -1, &pStmt, nullptr));
        m_statements.emplace(strSql, pStmt);
        return pStmt;
    }
};

namespace {

// A cached statement in use: parameters bound in order, reset when done with.
class CStatement {
public:
    CStatement(CTableDb& db, const std::string& strSql)
        : m_db(db), m_pStmt(db.Statement(strSql)) {}
    // A query left unfinished would keep its read lock on the file, and SQLite refuses new
    // bindings on a statement still running. The result of the reset is ignored because it only
    // repeats an error that Step has already raised.
    ~CStatement() {
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
    }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // SQLite counts parameters from 1, and m_nBound is raised before each use, so the first call
    // binds ?1, the second ?2. Calls must therefore follow the order of the numbers in the SQL.
    CStatement& Int(int64_t n) {
        m_db.Check(sqlite3_bind_int64(m_pStmt, ++m_nBound, n));
        return *this;
    }
    CStatement& Real(double d) {
        m_db.Check(sqlite3_bind_double(m_pStmt, ++m_nBound, d));
        return *this;
    }
    // Texts go in as blobs: bytes in, the same bytes out.
    CStatement& Blob(std::string_view bytes) {
        // An empty view may carry a null pointer, which SQLite would bind as NULL, and NULL equals
        // nothing, not even in Seek. The zero-length blob keeps empty values comparable.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries may be passed.
        m_db.Check(bytes.empty() ? sqlite3_bind_zeroblob(m_pStmt, ++m_nBound, 0)
                                 : sqlite3_bind_blob64(m_pStmt, ++m_nBound, bytes.data(),
                                                       bytes.size(), SQLITE_TRANSIENT));
        return *this;
    }
    // True means a row is ready for the Col methods, false that the statement has finished;
    // anything else raises.
    bool Step() {
        int rc = sqlite3_step(m_pStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        m_db.Fail(rc);
    }
    void Execute() { Step(); }

    int64_t ColInt(int n) const { return sqlite3_column_int64(m_pStmt, n); }
    double ColReal(int n) const { return sqlite3_column_double(m_pStmt, n); }
    std::string ColBlob(int n) const {
        // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back as
        // an empty string.
        const void* p = sqlite3_column_blob(m_pStmt, n);
        int nBytes = sqlite3_column_bytes(m_pStmt, n);
        return p ? std::string(static_cast<const char*>(p), size_t(nBytes)) : std::string();
    }

private:
    CTableDb& m_db;
    sqlite3_stmt* m_pStmt;
    int m_nBound = 0;
};

// Answers null when the database cannot be opened and leaves the report to the caller; later
// failures raise. SQLite reads the file only when first asked for something, so a file that is no
// database can pass here and fail at the first query.
std::unique_ptr<CTableDb> Connect(const fs::path& file, bool bCreate) {
    auto pDb = std::make_unique<CTableDb>();
    pDb->m_strPath = file.string();
    int nFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (bCreate ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(pDb->m_strPath.c_str(), &pDb->m_pDb, nFlags, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_extended_result_codes(pDb->m_pDb, 1);
    sqlite3_busy_timeout(pDb->m_pDb, kBusyTimeoutMs);
    // Files in a scratch folder are thrown away after a crash: no syncs for them.
    if (InScratchFolder(file)) pDb->Run("PRAGMA synchronous = OFF");
    return pDb;
}

std::string NumberText(double d, int nDecimals) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.*f", nDecimals, d);
    return sz;
}

}  // namespace

// Every field has a slot in both m_values and m_numbers, under the same index; its type decides
// which of the two counts.
CTable::CTable(fs::path file, std::unique_ptr<CTableDb> pDb, std::vector<CTableFieldDesc> fields,
               std::vector<std::pair<std::string, int>> tags)
    : m_file(std::move(file)), m_pDb(std::move(pDb)), m_fields(std::move(fields)),
      m_tags(std::move(tags)), m_values(m_fields.size()), m_numbers(m_fields.size()) {}

CTable::~CTable() {
    try {
        Close();
    } catch (const std::exception&) {
        // Whatever was not written is lost with the table object; nothing can report it here.
    }
}

// All descriptions are checked before the file is touched, so a wrong call leaves an existing
// table as it was. After that the old file is replaced, and the new one is built in a single
// transaction.
std::unique_ptr<CTable> CTable::Create(const fs::path& file, std::span<const CTableFieldDesc> fields,
                                       std::span<const CTableTagDesc> tags) {
    auto refuse = [&](int nError, const char* pszWhy) {
        Report(nError, 0, file.string() + ": " + pszWhy);
        return nullptr;
    };
    if (fields.empty()) return refuse(kTableErrorMisuse, "no fields");
    std::vector<CTableFieldDesc> kept(fields.begin(), fields.end());
    std::vector<std::pair<std::string, int>> keptTags;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!ValidField(kept[i]))
            return refuse(kTableErrorMisuse, "a field description is not valid");
        for (size_t j = 0; j < i; ++j)
            if (kept[j].strName == kept[i].strName)
                return refuse(kTableErrorMisuse, "a field name is given twice");
    }
    for (const CTableTagDesc& tag : tags) {
        if (!ValidName(tag.strName)) return refuse(kTableErrorMisuse, "a tag name is not valid");
        int nField = -1;
        // A tag's expression can only be the plain name of a field; it is turned into the field's
        // index here, and later code uses that index alone.
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].strName == tag.strExpression) nField = int(i);
        if (nField < 0 || kept[size_t(nField)].cType != kFieldChar)
            return refuse(kTableErrorMisuse, "a tag's expression is no character field");
        for (const auto& [strName, n] : keptTags)
            if (strName == tag.strName)
                return refuse(kTableErrorMisuse, "a tag name is given twice");
        keptTags.emplace_back(tag.strName, nField);
    }
    if (!DeleteTableFile(file))
        return refuse(kTableErrorCreate, "what holds the name cannot be replaced");
    try {
        auto pDb = Connect(file, true);
        if (!pDb) return refuse(kTableErrorCreate, "cannot be created");
        // Fields, tags, records and indexes become visible together at COMMIT, so an interruption
        // cannot leave a table with only part of its description.
        pDb->Run("BEGIN IMMEDIATE");
        pDb->Run(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        pDb->Run(kSqlSchema);
        std::string strRecords = "CREATE TABLE records(";
        for (size_t i = 0; i < kept.size(); ++i) {
            const CTableFieldDesc& f = kept[i];
            CStatement(*pDb, kSqlInsertField)
                .Int(int64_t(i))
                .Blob(f.strName)
                .Blob(std::string(1, f.cType))
                .Int(f.nWidth)
                .Int(f.nDecimals)
                .Execute();
            // A numeric field followed by a character field gives "f0 REAL, f1 BLOB". BLOB columns
            // make SQLite keep the bytes without converting them.
            strRecords += (i ? ", " : "") + Column(i) + (f.cType == kFieldNumeric ? " REAL" : " BLOB");
        }
        pDb->Run((strRecords + ")").c_str());
        for (size_t i = 0; i < tags.size(); ++i) {
            CStatement(*pDb, kSqlInsertTag)
                .Int(int64_t(i))
                .Blob(keptTags[i].first)
                .Int(keptTags[i].second)
                .Int(tags[i].bUnique)
                .Execute();
            // For a unique tag 0 on field 2 this is "CREATE UNIQUE INDEX tag0 ON records(f2)". A
            // second record with the same key then fails in Append or WritePending, and two empty
            // keys count as the same.
            std::string strIndex = std::string("CREATE ") + (tags[i].bUnique ? "UNIQUE " : "") +
                                   "INDEX tag" + std::to_string(i) + " ON records(" +
                                   Column(size_t(keptTags[i].second)) + ")";
            pDb->Run(strIndex.c_str());
        }
        pDb->Run("COMMIT");
        return std::unique_ptr<CTable>(new CTable(file, std::move(pDb), std::move(kept), std::move(keptTags)));
    } catch (const TableException&) {
        // The connection was closed as the exception left the try block, so the unfinished file
        // can be removed together with its companions.
        DeleteTableFile(file);
        return nullptr;
    }
}

// Checks the mark, the state of the database, the fields, the columns and the tags in that order,
// as each step relies on the ones before. Any failure gives null.
std::unique_ptr<CTable> CTable::Open(const fs::path& file) {
    auto refuse = [&](const char* pszWhy) {
        Report(kTableErrorOpen, 0, file.string() + ": " + pszWhy);
        return nullptr;
    };
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return refuse("no such table file");
    try {
        auto pDb = Connect(file, false);
        if (!pDb) return refuse("cannot be opened");
        {
            // The inner block ends the statement before the next query, and on a return before
            // pDb, which finalises it, is destroyed.
            CStatement st(*pDb, "PRAGMA application_id");
            if (!st.Step() || st.ColInt(0) != kApplicationId) return refuse("no table of the kit");
        }
        {
            // Answers a single row "ok" or else rows describing damage. It goes through the whole
            // database, so opening takes longer as the table grows.
            CStatement st(*pDb, "PRAGMA quick_check");
            if (!st.Step() || st.ColBlob(0) != "ok") return refuse("damaged");
        }
        std::vector<CTableFieldDesc> fields;
        {
            CStatement st(*pDb, kSqlFields);
            while (st.Step()) {
                std::string strType = st.ColBlob(2);
                CTableFieldDesc f{st.ColBlob(1), strType.size() == 1 ? strType[0] : '?',
                                  int(st.ColInt(3)), int(st.ColInt(4))};
                // The numbers must run 0, 1, 2 without a gap, because a field's place in the
                // vector is also the number of its column.
                if (st.ColInt(0) != int64_t(fields.size()) || !ValidField(f))
                    return refuse("damaged field descriptions");
                fields.push_back(std::move(f));
            }
        }
        if (fields.empty()) return refuse("no fields");
        {
            CStatement st(*pDb, kSqlColumns);
            size_t n = 0;
            // With two fields, f0 and f1 match and leave n at 2; a third column then fails the
            // first test, and a missing one is caught by the count after the loop.
            while (st.Step())
                if (n >= fields.size() || st.ColBlob(0) != Column(n++))
                    return refuse("damaged records");
            if (n != fields.size()) return refuse("damaged records");
        }
        std::vector<std::pair<std::string, int>> tags;
        {
            CStatement st(*pDb, kSqlTags);
            while (st.Step()) {
                // Kept in 64 bits until the range is checked, so that a huge stored number cannot
                // be cut down to a valid index.
                int64_t nField = st.ColInt(2);
                if (st.ColInt(0) != int64_t(tags.size()) || nField < 0 ||
                    nField >= int64_t(fields.size()) || fields[size_t(nField)].cType != kFieldChar)
                    return refuse("damaged tag descriptions");
                tags.emplace_back(st.ColBlob(1), int(nField));
            }
        }
        return std::unique_ptr<CTable>(new CTable(file, std::move(pDb), std::move(fields), std::move(tags)));
    } catch (const TableException&) {
        // Not a database, or one that breaks while it is read: not a table of this kit. The
        // hook heard of it as it was raised.
        return nullptr;
    }
}

// Callers count fields from 1, Field::n from 0: number 1 gives index 0.
CTable::Field CTable::FieldByNumber(int nNumber) const {
    if (nNumber < 1 || nNumber > FieldCount()) return Field{};
    return Field{nNumber - 1};
}

CTable::Tag CTable::TagByName(std::string_view strName) const {
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].first == strName) return Tag{int(i)};
    return Tag{};
}

// The common gate of the reading and assigning methods: it refuses a closed table and an index out
// of range before any buffer is touched.
const CTableFieldDesc& CTable::Desc(Field field) const {
    if (!m_pDb) Raise(m_file.string() + ": the table is closed", 0);
    if (!field || field.n >= FieldCount()) Raise(m_file.string() + ": no such field", 0);
    return m_fields[size_t(field.n)];
}

// An empty tag clears the selection, after which Seek raises. The current record stays where it
// is.
void CTable::SelectTag(Tag tag) {
    if (tag && tag.n >= int(m_tags.size())) Raise(m_file.string() + ": no such tag", 0);
    m_nTag = tag ? tag.n : -1;
}

// Only character fields are cut: with width 3, "ABCDE" becomes "ABC". Seek cuts its key the same
// way, so an overlong text still finds the record it was stored in.
std::string CTable::Cut(const CTableFieldDesc& desc, std::string_view text) const {
    if (desc.cType == kFieldChar && text.size() > size_t(desc.nWidth)) text = text.substr(0, size_t(desc.nWidth));
    return std::string(text);
}

int CTable::Seek(std::string_view key) {
    if (!m_pDb) Raise(m_file.string() + ": the table is closed", 0);
    if (m_nTag < 0) Raise(m_file.string() + ": seek without a tag", 0);
    // Has to come before m_nRow is cleared, since the pending change belongs to that row; it also
    // lets the search see the change.
    WritePending();
    m_nRow = 0;
    m_bAppending = false;
    m_bLoaded = false;
    int nField = m_tags[size_t(m_nTag)].second;
    // The whole value must match, not just its beginning. Among equal keys the lowest rowid wins.
    // When nothing matches, m_nRow stays 0 and there is no current record.
    CStatement st(*m_pDb, "SELECT rowid FROM records WHERE " + Column(size_t(nField)) +
                              " = ?1 ORDER BY rowid LIMIT 1");
    st.Blob(Cut(m_fields[size_t(nField)], key));
    if (!st.Step()) return kTableNotFound;
    m_nRow = st.ColInt(0);
    return kTableFound;
}

void CTable::Lock() {
    if (!m_pDb) Raise(m_file.string() + ": the table is closed", 0);
    if (m_bLocked) return;
    // Written before the transaction starts, so a later Abandon does not undo changes made before
    // the lock.
    WritePending();
    m_pDb->Run("BEGIN IMMEDIATE");
    m_bLocked = true;
}

void CTable::Unlock() {
    if (!m_bLocked) return;
    WritePending();
    // m_bLocked is cleared only after the commit has succeeded; if it fails, the table still
    // counts as locked and Abandon can roll back.
    m_pDb->Run("COMMIT");
    m_bLocked = false;
}

// Drops the unwritten changes and, under a lock, everything written since Lock. An existing record
// stays current but is read again on its next use, because the buffer may hold abandoned values.
void CTable::Abandon() {
    m_bChanged = false;
    m_bLoaded = false;
    if (m_bAppending) {
        m_bAppending = false;
        m_nRow = 0;
    }
    if (!m_bLocked) return;
    m_bLocked = false;
    // A rollback that fails has nothing left to undo: the transaction is gone either way.
    sqlite3_exec(m_pDb->m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void CTable::AppendStart() {
    if (!m_pDb) Raise(m_file.string() + ": the table is closed", 0);
    WritePending();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_values[i].clear();
        m_numbers[i] = 0;
    }
    m_nRow = 0;
    m_bAppending = true;
    // The blank buffer counts as loaded; otherwise the first assignment would make Load look for a
    // current row, and there is none yet.
    m_bLoaded = true;
    m_bChanged = false;
}

void CTable::Append() {
    if (!m_bAppending) Raise(m_file.string() + ": append without its start", 0);
    // Two fields give "INSERT INTO records(f0, f1) VALUES(?1, ?2)".
    std::string strSql = "INSERT INTO records(";
    std::string strValues;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        strSql += (i ? ", " : "") + Column(i);
        strValues += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    CStatement st(*m_pDb, strSql + ") VALUES(" + strValues + ")");
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].cType == kFieldNumeric)
            st.Real(m_numbers[i]);
        else
            st.Blob(m_values[i]);
    }
    // If this raises, for instance over a duplicate key in a unique tag, the append is still under
    // way: the values can be changed and Append called again, or Abandon can drop it.
    st.Execute();
    // The new record becomes the current one, so later assignments update it.
    m_nRow = sqlite3_last_insert_rowid(m_pDb->m_pDb);
    m_bAppending = false;
    m_bChanged = false;
}

void CTable::Load() {
    if (m_bLoaded) return;
    if (!m_nRow) Raise(m_file.string() + ": no current record", 0);
    std::string strSql = "SELECT ";
    for (size_t i = 0; i < m_fields.size(); ++i)
        strSql += (i ? ", " : "") + Column(i);
    CStatement st(*m_pDb, strSql + " FROM records WHERE rowid = ?1");
    st.Int(m_nRow);
    if (!st.Step()) Raise(m_file.string() + ": the current record is gone", 0);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].cType == kFieldNumeric) {
            m_numbers[i] = st.ColReal(int(i));
        } else {
            m_values[i] = st.ColBlob(int(i));
        }
    }
    m_bLoaded = true;
}

// Does nothing without a change or a current row, nor during an append, whose values only Append
// may write.
void CTable::WritePending() {
    if (!m_bChanged || m_bAppending || !m_nRow) return;
    // All fields are written, changed or not. The rowid takes the parameter after the last field:
    // with two fields, f0 = ?1, f1 = ?2 and rowid = ?3.
    std::string strSql = "UPDATE records SET ";
    for (size_t i = 0; i < m_fields.size(); ++i)
        strSql += (i ? ", " : "") + Column(i) + " = ?" + std::to_string(i + 1);
    CStatement st(*m_pDb, strSql + " WHERE rowid = ?" + std::to_string(m_fields.size() + 1));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].cType == kFieldNumeric)
            st.Real(m_numbers[i]);
        else
            st.Blob(m_values[i]);
    }
    st.Int(m_nRow).Execute();
    // Cleared only after success, so a failed write stays pending.
    m_bChanged = false;
}

void CTable::AssignText(Field field, std::string_view text) {
    const CTableFieldDesc& desc = Desc(field);
    if (desc.cType == kFieldNumeric) Raise(m_file.string() + ": text into a numeric field", 0);
    if (desc.cType == kFieldDate && !ValidDate(text))
        Raise(m_file.string() + ": no date of the form CCYYMMDD", 0);
    // The rest of the record must be in the buffer before one field changes, because WritePending
    // writes every field back.
    Load();
    m_values[size_t(field.n)] = Cut(desc, text);
    m_bChanged = true;
}

void CTable::AssignNumber(Field field, double dValue) {
    const CTableFieldDesc& desc = Desc(field);
    // NaN and infinity are refused first, as their short printed forms could pass the width test
    // below.
    if (desc.cType == kFieldMemo || !std::isfinite(dValue))
        Raise(m_file.string() + ": a number the field cannot hold", 0);
    // With width 5 and two decimals, 3.14159 becomes "3.14" and fits, while 123.456 becomes
    // "123.46", six characters, and is refused.
    std::string strText = NumberText(dValue, desc.nDecimals);
    if (strText.size() > size_t(desc.nWidth)) Raise(m_file.string() + ": the number is too wide", 0);
    Load();
    // A character field keeps the rounded text itself. A numeric one gets the number parsed back
    // from it, so the buffer holds 3.14 and not 3.14159.
    if (desc.cType == kFieldChar)
        m_values[size_t(field.n)] = strText;
    else
        m_numbers[size_t(field.n)] = std::strtod(strText.c_str(), nullptr);
    m_bChanged = true;
}

void CTable::AssignMemo(Field field, std::span<const uint8_t> bytes) {
    const CTableFieldDesc& desc = Desc(field);
    if (desc.cType != kFieldMemo) Raise(m_file.string() + ": bytes into a field that is no memo", 0);
    Load();
    // The length is given explicitly, so NUL bytes are kept, and a memo is not cut to a width.
    m_values[size_t(field.n)].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    m_bChanged = true;
}

double CTable::Number(Field field) {
    const CTableFieldDesc& desc = Desc(field);
    Load();
    if (desc.cType == kFieldNumeric) return m_numbers[size_t(field.n)];
    // A character field holds the number's text; anything else reads as 0.
    const std::string& strText = m_values[size_t(field.n)];
    char* pEnd = nullptr;
    // Reads as far as the text makes a number: "12AB" gives 12, "AB" gives 0.
    double d = std::strtod(strText.c_str(), &pEnd);
    return pEnd == strText.c_str() ? 0.0 : d;
}

// Serves character, date and memo fields. The reference points into the record buffer, so copy the
// text if it must outlast the next assignment or change of record.
const std::string& CTable::Text(Field field) {
    const CTableFieldDesc& desc = Desc(field);
    if (desc.cType == kFieldNumeric) Raise(m_file.string() + ": text of a numeric field", 0);
    Load();
    return m_values[size_t(field.n)];
}

bool CTable::Equals(Field field, std::span<const uint8_t> bytes) {
    const std::string& strValue = Text(field);
    // An exact comparison of bytes: letter case and trailing blanks count. The sizes are compared
    // first, which keeps std::equal within both ranges.
    return strValue.size() == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(strValue.data()));
}

size_t CTable::MemoLength(Field field) { return MemoBytes(field).size(); }

// The span looks into the same buffer as Text and is good for just as long.
std::span<const uint8_t> CTable::MemoBytes(Field field) {
    if (Desc(field).cType != kFieldMemo) Raise(m_file.string() + ": memo of a field that is no memo", 0);
    const std::string& strValue = Text(field);
    return {reinterpret_cast<const uint8_t*>(strValue.data()), strValue.size()};
}

// Outside a lock the write is committed at once; under a lock it stays part of the transaction
// until Unlock.
void CTable::Flush() {
    if (!m_pDb) Raise(m_file.string() + ": the table is closed", 0);
    WritePending();
}

// Keeps what was done: pending changes are written and a held lock is committed. An append that
// was started but not finished is not stored. A second call does nothing.
void CTable::Close() {
    if (!m_pDb) return;
    try {
        WritePending();
        Unlock();
    } catch (const TableException&) {
        // The transaction is rolled back and the connection released before the exception goes on,
        // so the table is closed even when closing fails.
        Abandon();
        m_pDb.reset();
        throw;
    }
    m_pDb.reset();
}

// Gives back the former hook so that the caller can restore it. A report already under way on
// another thread may still call the former hook after this returns, since Report works on a copy.
TableErrorHook SetTableErrorHook(TableErrorHook hook) {
    std::lock_guard lock(g_hookMutex);
    std::swap(g_hook, hook);
    return hook;
}

bool DeleteTableFile(const fs::path& file) {
    std::error_code ecKind;
    // A folder is refused because fs::remove would delete an empty one. Links are not followed, so
    // a link to a folder is removed as a link.
    if (fs::is_directory(fs::symlink_status(file, ecKind))) return false;
    bool bGone = true;
    for (const fs::path& part : CompanionFiles(file)) {
        std::error_code ec;
        fs::remove(part, ec);
        // A part that was never there counts as gone; only one that still exists after the attempt
        // makes the answer false, and the remaining parts are tried all the same.
        if (ec && fs::exists(fs::symlink_status(part, ec))) bGone = false;
    }
    return bGone;
}

}  // namespace platform
