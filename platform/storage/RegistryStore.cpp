#include "platform/storage/RegistryStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Another process may hold the write lock for a moment (a tree copy, a checkpoint).
constexpr int kBusyTimeoutMs = 10000;
constexpr int64_t kRootId = 1;

// Key ids come from AUTOINCREMENT, so an id is never handed out twice: a handle whose key was
// deleted can never reach a key created later. The root is the one row without a parent.
constexpr char kSqlSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " class BLOB NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS vals("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, folded));"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded, class) VALUES(1, NULL, x'', x'', x'');"
    "PRAGMA user_version = 1;";

constexpr char kSqlUserVersion[] = "PRAGMA user_version";
constexpr char kSqlBegin[] = "BEGIN";
constexpr char kSqlBeginWrite[] = "BEGIN IMMEDIATE";
constexpr char kSqlCommit[] = "COMMIT";
constexpr char kSqlKeyExists[] = "SELECT 1 FROM keys WHERE id = ?1";
constexpr char kSqlFindChild[] = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
constexpr char kSqlInsertKey[] =
    "INSERT INTO keys(parent, name, folded, class) VALUES(?1, ?2, ?3, ?4)";
constexpr char kSqlHasChild[] = "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1";
constexpr char kSqlDeleteKeyValues[] = "DELETE FROM vals WHERE key = ?1";
constexpr char kSqlDeleteKey[] = "DELETE FROM keys WHERE id = ?1";
constexpr char kSqlDeleteTreeValues[] =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM vals WHERE key IN tree";
constexpr char kSqlDeleteTreeKeys[] =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM keys WHERE id IN tree";
constexpr char kSqlQueryValue[] = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
// A value set again keeps its row, and so its place in the enumeration and its first name.
constexpr char kSqlSetValue[] =
    "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr char kSqlDeleteValue[] = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
constexpr char kSqlEnumKey[] =
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2";
constexpr char kSqlEnumValue[] =
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2";
constexpr char kSqlKeyInfo[] =
    "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1";
constexpr char kSqlValueInfo[] =
    "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
    " FROM vals WHERE key = ?1";
constexpr char kSqlKeyClass[] = "SELECT class FROM keys WHERE id = ?1";
constexpr char kSqlChildren[] =
    "SELECT id, name, class FROM keys WHERE parent = ?1 ORDER BY folded";
constexpr char kSqlIsAncestor[] =
    "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.parent FROM keys JOIN up ON keys.id = up.id WHERE keys.parent IS NOT NULL)"
    " SELECT 1 FROM up WHERE id = ?2";
constexpr char kSqlValues[] = "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq";

// A failed SQLite call; caught where a transaction ends and turned into a system error code.
struct CSqlFailure {
    int m_nCode;
};

uint32_t ErrorOfSql(int nCode) {
    switch (nCode & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_REGISTRY_CORRUPT;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& ch : folded)
        ch = char(AnsiLower(uint8_t(ch)));
    return folded;
}

bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// A NUL ends a name in the original's calls, so a name holding one cannot be the name asked for.
bool SplitPath(std::string_view path, std::vector<std::string_view>& names) {
    names.clear();
    if (HasNul(path)) return false;
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return true;
    for (;;) {
        size_t n = path.find('\\');
        std::string_view name = path.substr(0, n);
        if (name.empty()) return false;
        names.push_back(name);
        if (n == std::string_view::npos) return true;
        path.remove_prefix(n + 1);
    }
}

fs::path ConfigFolder() {
    if (const char* p = getenv("TESSARAND_CONFIG"); p && *p) return p;
    if (const char* p = getenv("XDG_CONFIG_HOME"); p && *p == '/') return fs::path(p) / "tessarand";
    std::string home;
    if (const char* p = getenv("HOME"); p && *p) {
        home = p;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return fs::path(home) / ".config" / "tessarand";
}

// The folder holds the user's settings: a folder made here is the owner's alone.
bool MakeConfigFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder.parent_path(), ec);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(folder, ec);
}

// The settings hold the spaces' entry passwords as their records store them: the database, its
// write-ahead log and index and a rollback journal are the user's alone, also those an older
// version left readable by others. Only a new file is opened here, and by path otherwise: closing
// a descriptor of a file SQLite has open would drop this process's locks on it.
void MakeStoreFilesPrivate(const fs::path& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
    for (const char* pszSuffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path side = file;
        side += pszSuffix;
        chmod(side.c_str(), 0600);  // a missing file has nothing to protect
    }
}

// This process's id, kept: every use of a root asks whether the connection is this process's,
// and a system call per setting read adds up at start-up. A forked child learns its own.
pid_t g_nThisProcess = 0;

pid_t ThisProcess() {
    static const bool bWatched = [] {
        pthread_atfork(nullptr, nullptr, [] { g_nThisProcess = getpid(); });
        g_nThisProcess = getpid();
        return true;
    }();
    (void)bWatched;
    return g_nThisProcess;
}

// A root in the scratch folder lives in this process's memory: its file would be thrown away at
// exit unread, and making it (the file, its log and index, their locks) costs a short run more
// than its work. The name, the file's path, shares it among this process's connections; the
// address is percent-encoded, so that no character of the path ends or changes it.
std::string MemoryUri(const fs::path& file) { return FileUrlOf(file) + "?vfs=memdb"; }

}  // namespace

// One connection to one root's database. A mutex serialises its users, so any thread may use
// it; statements are prepared once and kept. A copy inherited by a forked child is never used
// nor closed there: the child opens its own.
//
// A root whose file does not exist yet is answered as an empty root without SQLite: reading a
// setting creates no file and costs no database. The first write, or a read after another
// process made the file, connects to the file (creating it). A root in the scratch folder is
// kept in memory instead of its file.
class CRegDatabase {
public:
    static std::shared_ptr<CRegDatabase> Open(const fs::path& file, uint32_t& nError);
    ~CRegDatabase();
    CRegDatabase(const CRegDatabase&) = delete;
    CRegDatabase& operator=(const CRegDatabase&) = delete;

    bool OwnedHere() const { return m_nPid == ThisProcess(); }

    // Runs fn (which answers a system error code) in one write transaction, committed only
    // when fn succeeds. It takes the write lock at once so that it never has to upgrade a read.
    template <class F>
    uint32_t Write(F&& fn);
    // A read: fn in a read transaction, or fnAbsent while the file does not exist (the root is
    // then the only key, and it is empty).
    template <class F, class G>
    uint32_t Read(F&& fn, G&& fnAbsent);

    sqlite3_stmt* Statement(const char* pszSql);
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(m_pDb); }
    int64_t Changes() const { return sqlite3_changes64(m_pDb); }

private:
    explicit CRegDatabase(fs::path file)
        : m_file(std::move(file)), m_bInMemory(InScratchFolder(m_file)), m_nPid(ThisProcess()) {}
    // Connects to the file, creating it with its tables when needed.
    uint32_t ConnectFile();
    // Connects to the file unless connected: for a read only when it exists (else bAbsent), for
    // a write making it.
    uint32_t Connect(bool bWrite, bool& bAbsent);
    template <class F>
    uint32_t InTransaction(bool bWrite, F&& fn);
    // Lets go of the connection and its statements.
    void Disconnect();
    void Run(const char* pszSql);
    int64_t SchemaVersion();
    // The journal mode and the tables of a connection just opened.
    void Prepare();

    fs::path m_file;
    bool m_bInMemory;
    sqlite3* m_pDb = nullptr;
    pid_t m_nPid;
    std::mutex m_lock;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

namespace {

// A cached statement in use: parameters bound in order, reset when done with.
class CStatement {
public:
    CStatement(CRegDatabase& db, const char* pszSql) : m_pStmt(db.Statement(pszSql)) {}
    ~CStatement() {
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
    }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    CStatement& Int(int64_t nValue) {
        Check(sqlite3_bind_int64(m_pStmt, ++m_nBound, nValue));
        return *this;
    }
    // Names and data are bound as blobs: bytes in, the same bytes out, never text.
    CStatement& Blob(std::string_view bytes) {
        int rc = bytes.empty() ? sqlite3_bind_zeroblob(m_pStmt, ++m_nBound, 0)
                               : sqlite3_bind_blob64(m_pStmt, ++m_nBound, bytes.data(),
                                                     bytes.size(), SQLITE_TRANSIENT);
        Check(rc);
        return *this;
    }
    // True while there is a row.
    bool Step() {
        int rc = sqlite3_step(m_pStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw CSqlFailure{rc};
    }
    void Execute() { Step(); }

    int64_t ColInt(int nCol) const { return sqlite3_column_int64(m_pStmt, nCol); }
    std::string ColBlob(int nCol) const {
        const void* p = sqlite3_column_blob(m_pStmt, nCol);
        int n = sqlite3_column_bytes(m_pStmt, nCol);
        return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
    }

private:
    static void Check(int rc) {
        if (rc != SQLITE_OK) throw CSqlFailure{rc};
    }

    sqlite3_stmt* m_pStmt;
    int m_nBound = 0;
};

bool KeyExists(CRegDatabase& db, int64_t nId) {
    CStatement st(db, kSqlKeyExists);
    return st.Int(nId).Step();
}

int64_t FindChild(CRegDatabase& db, int64_t nParent, std::string_view name) {
    CStatement st(db, kSqlFindChild);
    return st.Int(nParent).Blob(Fold(name)).Step() ? st.ColInt(0) : 0;
}

int64_t InsertKey(CRegDatabase& db, int64_t nParent, std::string_view name, std::string_view cls) {
    CStatement st(db, kSqlInsertKey);
    st.Int(nParent).Blob(name).Blob(Fold(name)).Blob(cls).Execute();
    return db.LastInsertId();
}

// The id of the key at the names below nParent, or 0.
int64_t FindPath(CRegDatabase& db, int64_t nParent, const std::vector<std::string_view>& names) {
    int64_t nId = nParent;
    for (std::string_view name : names) {
        nId = FindChild(db, nId, name);
        if (!nId) return 0;
    }
    return nId;
}

// Whether a key exists in a root whose file does not exist: only the root does. nThen is the
// answer for the root.
uint32_t AbsentKey(int64_t nId, uint32_t nThen = ERROR_SUCCESS) {
    return nId == kRootId ? nThen : ERROR_KEY_DELETED;
}

void SetValueRow(CRegDatabase& db, int64_t nKey, std::string_view name, uint32_t nType,
                 std::string_view data) {
    CStatement st(db, kSqlSetValue);
    st.Int(nKey).Blob(name).Blob(Fold(name)).Int(nType).Blob(data).Execute();
}

// A key's tree as read for a copy.
struct CTreeNode {
    std::string m_strName;
    std::string m_strClass;
    std::vector<std::pair<std::string, CRegValue>> m_values;
    std::vector<CTreeNode> m_children;
};

using SkipKey = std::function<bool(std::string_view)>;

void ReadTree(CRegDatabase& db, int64_t nKey, const SkipKey& skipKey, CTreeNode& node) {
    {
        CStatement st(db, kSqlValues);
        st.Int(nKey);
        while (st.Step()) {
            CRegValue value{uint32_t(st.ColInt(1)), st.ColBlob(2)};
            node.m_values.emplace_back(st.ColBlob(0), std::move(value));
        }
    }
    std::vector<int64_t> ids;
    {
        // Finished before recursing: the cached statement cannot run twice at once.
        CStatement st(db, kSqlChildren);
        st.Int(nKey);
        while (st.Step()) {
            std::string strName = st.ColBlob(1);
            if (skipKey && skipKey(strName)) continue;
            ids.push_back(st.ColInt(0));
            node.m_children.push_back(CTreeNode{std::move(strName), st.ColBlob(2), {}, {}});
        }
    }
    for (size_t i = 0; i < ids.size(); ++i)
        ReadTree(db, ids[i], skipKey, node.m_children[i]);
}

void WriteTree(CRegDatabase& db, int64_t nKey, const CTreeNode& node) {
    for (const auto& [strName, value] : node.m_values)
        SetValueRow(db, nKey, strName, value.m_nType, value.m_strData);
    for (const CTreeNode& child : node.m_children) {
        int64_t nChild = FindChild(db, nKey, child.m_strName);
        if (!nChild) nChild = InsertKey(db, nKey, child.m_strName, child.m_strClass);
        WriteTree(db, nChild, child);
    }
}

struct CRegistryRoots {
    std::mutex m_lock;
    std::shared_ptr<CRegDatabase> m_pDbs[2];
};

CRegistryRoots& Roots() {
    static CRegistryRoots roots;
    return roots;
}

std::shared_ptr<CRegDatabase> RootDatabase(ERegRoot root, uint32_t& nError) {
    CRegistryRoots& roots = Roots();
    std::lock_guard guard(roots.m_lock);
    std::shared_ptr<CRegDatabase>& pDb = roots.m_pDbs[root == ERegRoot::CurrentUser ? 0 : 1];
    if (pDb && pDb->OwnedHere()) return pDb;
    pDb = CRegDatabase::Open(RegistryFile(root), nError);
    return pDb;
}

}  // namespace

std::shared_ptr<CRegDatabase> CRegDatabase::Open(const fs::path& file, uint32_t& nError) {
    std::shared_ptr<CRegDatabase> pDb(new CRegDatabase(file));
    bool bAbsent = false;
    nError = pDb->Connect(false, bAbsent);
    return nError == ERROR_SUCCESS ? pDb : nullptr;
}

uint32_t CRegDatabase::ConnectFile() {
    Disconnect();
    if (m_bInMemory) {
        int rc = sqlite3_open_v2(
            MemoryUri(m_file).c_str(), &m_pDb,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
            nullptr);
        try {
            if (rc != SQLITE_OK) throw CSqlFailure{rc};
            Prepare();
            return ERROR_SUCCESS;
        } catch (const CSqlFailure& failure) {
            Disconnect();
            return ErrorOfSql(failure.m_nCode);
        }
    }
    if (!MakeConfigFolder(m_file.parent_path())) return ERROR_REGISTRY_IO_FAILED;
    MakeStoreFilesPrivate(m_file);
    int rc =
        sqlite3_open_v2(m_file.c_str(), &m_pDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Disconnect();
        return ErrorOfSql(rc);
    }
    sqlite3_busy_timeout(m_pDb, kBusyTimeoutMs);
    // While another process is creating the file or switching it to WAL, some of these steps
    // answer "busy" at once instead of waiting in the busy handler; they are tried again.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        try {
            Prepare();
            // The log and its index exist from here on.
            MakeStoreFilesPrivate(m_file);
            return ERROR_SUCCESS;
        } catch (const CSqlFailure& failure) {
            int nPrimary = failure.m_nCode & 0xFF;
            bool bBusy = nPrimary == SQLITE_BUSY || nPrimary == SQLITE_LOCKED;
            sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!bBusy || std::chrono::steady_clock::now() - start >
                              std::chrono::milliseconds(kBusyTimeoutMs)) {
                Disconnect();
                return ErrorOfSql(failure.m_nCode);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

uint32_t CRegDatabase::Connect(bool bWrite, bool& bAbsent) {
    bAbsent = false;
    if (m_pDb) return ERROR_SUCCESS;
    std::error_code ec;
    if (!bWrite && (m_bInMemory || (!fs::exists(m_file, ec) && !ec))) {
        bAbsent = true;
        return ERROR_SUCCESS;
    }
    return ConnectFile();
}

void CRegDatabase::Disconnect() {
    for (auto& [pszSql, pStmt] : m_statements)
        sqlite3_finalize(pStmt);
    m_statements.clear();
    if (m_pDb) sqlite3_close(m_pDb);
    m_pDb = nullptr;
}

void CRegDatabase::Prepare() {
    // Settings are written rarely: every commit reaches the disk before it is reported. Set
    // before the journal mode, whose switch writes.
    if (!m_bInMemory) {
        Run("PRAGMA synchronous = FULL");
        Run("PRAGMA journal_mode = WAL");
    }
    // A new file gets its tables; two processes may both find it new.
    if (SchemaVersion() == 0) {
        Run("BEGIN IMMEDIATE");
        Run(kSqlSchema);
        Run("COMMIT");
    }
}

CRegDatabase::~CRegDatabase() {
    if (OwnedHere()) Disconnect();
}

void CRegDatabase::Run(const char* pszSql) {
    int rc = sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw CSqlFailure{rc};
}

int64_t CRegDatabase::SchemaVersion() {
    CStatement st(*this, kSqlUserVersion);
    return st.Step() ? st.ColInt(0) : 0;
}

sqlite3_stmt* CRegDatabase::Statement(const char* pszSql) {
    auto it = m_statements.find(pszSql);
    if (it != m_statements.end()) return it->second;
    sqlite3_stmt* pStmt = nullptr;
    int rc = sqlite3_prepare_v3(m_pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr);
    if (rc != SQLITE_OK) throw CSqlFailure{rc};
    m_statements.emplace(pszSql, pStmt);
    return pStmt;
}

template <class F>
uint32_t CRegDatabase::Write(F&& fn) {
    std::lock_guard guard(m_lock);
    if (!OwnedHere()) return ERROR_INVALID_HANDLE;
    bool bAbsent = false;
    // A failed connection leaves none: reads go on answering as the absent root did.
    if (uint32_t nError = Connect(true, bAbsent); nError != ERROR_SUCCESS) return nError;
    return InTransaction(true, fn);
}

template <class F, class G>
uint32_t CRegDatabase::Read(F&& fn, G&& fnAbsent) {
    std::lock_guard guard(m_lock);
    if (!OwnedHere()) return ERROR_INVALID_HANDLE;
    bool bAbsent = false;
    if (uint32_t nError = Connect(false, bAbsent); nError != ERROR_SUCCESS) return nError;
    return bAbsent ? fnAbsent() : InTransaction(false, fn);
}

template <class F>
uint32_t CRegDatabase::InTransaction(bool bWrite, F&& fn) {
    try {
        CStatement(*this, bWrite ? kSqlBeginWrite : kSqlBegin).Execute();
        uint32_t nError = fn();
        if (nError == ERROR_SUCCESS) {
            CStatement(*this, kSqlCommit).Execute();
            return ERROR_SUCCESS;
        }
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return nError;
    } catch (const CSqlFailure& failure) {
        if (!sqlite3_get_autocommit(m_pDb))
            sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return ErrorOfSql(failure.m_nCode);
    }
}

CRegKey::CRegKey() = default;
CRegKey::~CRegKey() = default;
CRegKey::CRegKey(CRegKey&& other) noexcept
    : m_pDb(std::move(other.m_pDb)), m_nId(other.m_nId), m_access(other.m_access) {
    other.m_nId = 0;
}
CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    m_pDb = std::move(other.m_pDb);
    m_nId = other.m_nId;
    m_access = other.m_access;
    other.m_nId = 0;
    return *this;
}

void CRegKey::Close() {
    m_pDb.reset();
    m_nId = 0;
}

uint32_t CRegKey::OpenBelow(std::shared_ptr<CRegDatabase> pDb, int64_t nParent,
                            std::string_view strPath, ERegAccess access,
                            const std::string_view* pClass, bool* pbCreated) {
    std::vector<std::string_view> names;
    if (!SplitPath(strPath, names)) return ERROR_INVALID_PARAMETER;
    if (pClass && HasNul(*pClass)) return ERROR_INVALID_PARAMETER;
    CRegDatabase& db = *pDb;
    int64_t nId = nParent;
    bool bCreated = false;
    auto walk = [&]() -> uint32_t {
        if (!KeyExists(db, nParent)) return ERROR_KEY_DELETED;
        for (std::string_view name : names) {
            int64_t nChild = FindChild(db, nId, name);
            bCreated = !nChild;
            if (!nChild && !pClass) return ERROR_FILE_NOT_FOUND;
            nId = nChild ? nChild : InsertKey(db, nId, name, *pClass);
        }
        return ERROR_SUCCESS;
    };
    uint32_t nError = pClass ? db.Write(walk) : db.Read(walk, [&]() -> uint32_t {
        return AbsentKey(nParent, names.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    });
    if (nError != ERROR_SUCCESS) return nError;
    if (pbCreated) *pbCreated = bCreated;
    // The parent may be this key itself: pDb holds its database until here.
    m_pDb = std::move(pDb);
    m_nId = nId;
    m_access = access;
    return ERROR_SUCCESS;
}

uint32_t CRegKey::Open(ERegRoot root, std::string_view strPath, ERegAccess access) {
    uint32_t nError = ERROR_SUCCESS;
    std::shared_ptr<CRegDatabase> pDb = RootDatabase(root, nError);
    if (!pDb) return nError;
    return OpenBelow(std::move(pDb), kRootId, strPath, access, nullptr, nullptr);
}

uint32_t CRegKey::Open(const CRegKey& parent, std::string_view strPath, ERegAccess access) {
    if (!parent.m_pDb) return ERROR_INVALID_HANDLE;
    return OpenBelow(parent.m_pDb, parent.m_nId, strPath, access, nullptr, nullptr);
}

uint32_t CRegKey::Create(ERegRoot root, std::string_view strPath, std::string_view strClass,
                         bool* pbCreated) {
    uint32_t nError = ERROR_SUCCESS;
    std::shared_ptr<CRegDatabase> pDb = RootDatabase(root, nError);
    if (!pDb) return nError;
    return OpenBelow(std::move(pDb), kRootId, strPath, ERegAccess::All, &strClass, pbCreated);
}

uint32_t CRegKey::Create(const CRegKey& parent, std::string_view strPath, std::string_view strClass,
                         bool* pbCreated) {
    if (!parent.m_pDb) return ERROR_INVALID_HANDLE;
    if (parent.m_access != ERegAccess::All) return ERROR_ACCESS_DENIED;
    return OpenBelow(parent.m_pDb, parent.m_nId, strPath, ERegAccess::All, &strClass, pbCreated);
}

uint32_t CRegKey::QueryValue(std::string_view strName, CRegValue& value) const {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    if (HasNul(strName)) return ERROR_INVALID_PARAMETER;
    CRegDatabase& db = *m_pDb;
    return db.Read(
        [&]() -> uint32_t {
            if (!KeyExists(db, m_nId)) return ERROR_KEY_DELETED;
            CStatement st(db, kSqlQueryValue);
            if (!st.Int(m_nId).Blob(Fold(strName)).Step()) return ERROR_FILE_NOT_FOUND;
            value.m_nType = uint32_t(st.ColInt(0));
            value.m_strData = st.ColBlob(1);
            return ERROR_SUCCESS;
        },
        [&] { return AbsentKey(m_nId, ERROR_FILE_NOT_FOUND); });
}

uint32_t CRegKey::SetValue(std::string_view strName, uint32_t nType, std::string_view data) {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    if (m_access != ERegAccess::All) return ERROR_ACCESS_DENIED;
    if (HasNul(strName)) return ERROR_INVALID_PARAMETER;
    CRegDatabase& db = *m_pDb;
    return db.Write([&]() -> uint32_t {
        if (!KeyExists(db, m_nId)) return ERROR_KEY_DELETED;
        SetValueRow(db, m_nId, strName, nType, data);
        return ERROR_SUCCESS;
    });
}

uint32_t CRegKey::DeleteValue(std::string_view strName) {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    if (m_access != ERegAccess::All) return ERROR_ACCESS_DENIED;
    if (HasNul(strName)) return ERROR_INVALID_PARAMETER;
    CRegDatabase& db = *m_pDb;
    return db.Write([&]() -> uint32_t {
        if (!KeyExists(db, m_nId)) return ERROR_KEY_DELETED;
        CStatement(db, kSqlDeleteValue).Int(m_nId).Blob(Fold(strName)).Execute();
        return db.Changes() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

uint32_t CRegKey::EnumKey(uint32_t nIndex, std::string& strName) const {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    CRegDatabase& db = *m_pDb;
    return db.Read(
        [&]() -> uint32_t {
            if (!KeyExists(db, m_nId)) return ERROR_KEY_DELETED;
            CStatement st(db, kSqlEnumKey);
            if (!st.Int(m_nId).Int(nIndex).Step()) return ERROR_NO_MORE_ITEMS;
            strName = st.ColBlob(0);
            return ERROR_SUCCESS;
        },
        [&] { return AbsentKey(m_nId, ERROR_NO_MORE_ITEMS); });
}

uint32_t CRegKey::EnumValue(uint32_t nIndex, std::string& strName, CRegValue& value) const {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    CRegDatabase& db = *m_pDb;
    return db.Read(
        [&]() -> uint32_t {
            if (!KeyExists(db, m_nId)) return ERROR_KEY_DELETED;
            CStatement st(db, kSqlEnumValue);
            if (!st.Int(m_nId).Int(nIndex).Step()) return ERROR_NO_MORE_ITEMS;
            strName = st.ColBlob(0);
            value.m_nType = uint32_t(st.ColInt(1));
            value.m_strData = st.ColBlob(2);
            return ERROR_SUCCESS;
        },
        [&] { return AbsentKey(m_nId, ERROR_NO_MORE_ITEMS); });
}

uint32_t CRegKey::QueryInfo(CRegKeyInfo& info) const {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    CRegDatabase& db = *m_pDb;
    auto read = [&]() -> uint32_t {
        CStatement cls(db, kSqlKeyClass);
        if (!cls.Int(m_nId).Step()) return ERROR_KEY_DELETED;
        info.m_strClass = cls.ColBlob(0);
        CStatement keys(db, kSqlKeyInfo);
        keys.Int(m_nId).Step();
        info.m_nSubKeys = uint32_t(keys.ColInt(0));
        info.m_nMaxSubKeyLen = uint32_t(keys.ColInt(1));
        CStatement vals(db, kSqlValueInfo);
        vals.Int(m_nId).Step();
        info.m_nValues = uint32_t(vals.ColInt(0));
        info.m_nMaxValueNameLen = uint32_t(vals.ColInt(1));
        info.m_nMaxValueLen = uint32_t(vals.ColInt(2));
        return ERROR_SUCCESS;
    };
    return db.Read(read, [&] {
        if (AbsentKey(m_nId) == ERROR_SUCCESS) info = CRegKeyInfo{};
        return AbsentKey(m_nId);
    });
}

// The checks both deletes share; fnDelete runs inside the write transaction on the found key.
template <class F>
uint32_t CRegKey::DeleteBelow(std::string_view strPath, F fnDelete) {
    if (!m_pDb) return ERROR_INVALID_HANDLE;
    if (m_access != ERegAccess::All) return ERROR_ACCESS_DENIED;
    std::vector<std::string_view> names;
    if (!SplitPath(strPath, names)) return ERROR_INVALID_PARAMETER;
    if (names.empty()) return ERROR_BADKEY;
    CRegDatabase& db = *m_pDb;
    return db.Write([&]() -> uint32_t {
        if (!KeyExists(db, m_nId)) return ERROR_KEY_DELETED;
        int64_t nId = FindPath(db, m_nId, names);
        if (!nId) return ERROR_FILE_NOT_FOUND;
        return fnDelete(db, nId);
    });
}

uint32_t CRegKey::DeleteKey(std::string_view strPath) {
    return DeleteBelow(strPath, [](CRegDatabase& db, int64_t nId) -> uint32_t {
        if (CStatement(db, kSqlHasChild).Int(nId).Step()) return ERROR_ACCESS_DENIED;
        CStatement(db, kSqlDeleteKeyValues).Int(nId).Execute();
        CStatement(db, kSqlDeleteKey).Int(nId).Execute();
        return ERROR_SUCCESS;
    });
}

uint32_t CRegKey::DeleteTree(std::string_view strPath) {
    return DeleteBelow(strPath, [](CRegDatabase& db, int64_t nId) -> uint32_t {
        CStatement(db, kSqlDeleteTreeValues).Int(nId).Execute();
        CStatement(db, kSqlDeleteTreeKeys).Int(nId).Execute();
        return ERROR_SUCCESS;
    });
}

uint32_t CRegKey::Contains(const CRegKey& other, bool& bContains) const {
    if (!m_pDb || !other.m_pDb) return ERROR_INVALID_HANDLE;
    bContains = false;
    if (m_pDb != other.m_pDb) return ERROR_SUCCESS;
    CRegDatabase& db = *m_pDb;
    return db.Read(
        [&]() -> uint32_t {
            if (!KeyExists(db, m_nId) || !KeyExists(db, other.m_nId)) return ERROR_KEY_DELETED;
            bContains = CStatement(db, kSqlIsAncestor).Int(other.m_nId).Int(m_nId).Step();
            return ERROR_SUCCESS;
        },
        [&] {
            bContains = m_nId == other.m_nId;
            return AbsentKey(m_nId, AbsentKey(other.m_nId));
        });
}

uint32_t CopyTree(const CRegKey& source, const CRegKey& target, const SkipKey& skipKey) {
    if (!source.m_pDb || !target.m_pDb) return ERROR_INVALID_HANDLE;
    if (target.m_access != ERegAccess::All) return ERROR_ACCESS_DENIED;
    CRegDatabase& src = *source.m_pDb;
    CRegDatabase& dst = *target.m_pDb;
    CTreeNode tree;
    auto read = [&]() -> uint32_t {
        if (!KeyExists(src, source.m_nId)) return ERROR_KEY_DELETED;
        ReadTree(src, source.m_nId, skipKey, tree);
        return ERROR_SUCCESS;
    };
    auto write = [&]() -> uint32_t {
        if (!KeyExists(dst, target.m_nId)) return ERROR_KEY_DELETED;
        WriteTree(dst, target.m_nId, tree);
        return ERROR_SUCCESS;
    };
    // Within one database the copy reads and writes in the same transaction; across the two
    // roots it reads first and never holds both locks.
    if (&src == &dst) {
        return dst.Write([&]() -> uint32_t {
            uint32_t nError = read();
            return nError != ERROR_SUCCESS ? nError : write();
        });
    }
    // An absent source root copies nothing.
    uint32_t nError = src.Read(read, [&] { return AbsentKey(source.m_nId); });
    return nError != ERROR_SUCCESS ? nError : dst.Write(write);
}

fs::path RegistryFile(ERegRoot root) {
    return ConfigFolder() /
           (root == ERegRoot::CurrentUser ? "registry-user.db" : "registry-machine.db");
}

void CloseRegistry() {
    CRegistryRoots& roots = Roots();
    std::lock_guard guard(roots.m_lock);
    for (auto& pDb : roots.m_pDbs)
        pDb.reset();
}

}  // namespace platform
