/*
 * Keeps the current user's visitor table open in one module-wide record, g_db. InitLocalDB must
 * run first, since it joins the net port and installs the error hook; OpenLocalDB may then run
 * again for each profile and drops the former table itself. ExitLocalDB undoes both steps. Open
 * and close return 1 even when they fail, so LocalDBTable being null is the sign that no table is
 * there.
 */
#include "net/LocalDB.h"

#include <string>

#include "base/errors/LogFile.h"
#include "net/NetPort.h"
#include "platform/files/Path.h"
#include "spaces/User.h"

const std::array<platform::CTableFieldDesc, kLocalDBFieldCount> kLocalDBFields{{
    {"NAME", platform::kFieldChar, 32, 0},
    {"TEMPLATE", platform::kFieldChar, 64, 0},
    {"OUTFIT", platform::kFieldChar, 64, 0},
    {"INTERACT", platform::kFieldChar, 1, 0},
    {"RIGHTS", platform::kFieldNumeric, 12, 0},
    {"COMMENT", platform::kFieldMemo, 10, 0},
    {"FIRST", platform::kFieldDate, 8, 0},
    {"LAST", platform::kFieldDate, 8, 0},
    {"NUMVIS", platform::kFieldNumeric, 12, 0},
    {"ACCOUNT", platform::kFieldNumeric, 12, 0},
}};

namespace {

const platform::CTableTagDesc kTags[] = {{kLocalDBTag, "NAME", false}};

// The field and tag handles are taken from m_pTable, so the three are replaced or reset together.
struct CLocalDB {
    std::unique_ptr<platform::CTable> m_pTable;
    std::array<platform::CTable::Field, kLocalDBFieldCount> m_fields{};
    platform::CTable::Tag m_tag;
};
CLocalDB g_db;
bool g_bStarted = false;

// The kit's text may end in a line feed or not; one is added only when it is lacking, so each
// error takes one log line.
void KitError(int nError, int nCode, const std::string& strText) {
    if (strText.empty()) {
        DebugLogF("LocalDB Error %d %d\n", nError, nCode);
        return;
    }
    const char* pszEnd = strText.back() == '\n' ? "" : "\n";
    DebugLogF("LocalDB Error %d %d %s%s", nError, nCode, strText.c_str(), pszEnd);
}

}  // namespace

platform::CTable* LocalDBTable() { return g_db.m_pTable.get(); }

int InitLocalDB() {
    g_db = {};
    platform::SetTableErrorHook(KitError);
    NetPortJoin(ENetPortShare::LocalDB);
    g_bStarted = true;
    return 1;
}

int OpenLocalDB() {
    // Comes before the profile check, so the former user's table is closed even when no profile
    // follows.
    CloseLocalDB();
    if (!ActiveUser().m_bProfile) return 1;
    const std::string strPath = CreateUserDirectory() + kLocalDBFile;
    const std::filesystem::path file = platform::HostPath(strPath);
    std::error_code ec;
    // A file there is the table; anything else (nothing, or a folder) gets a new one, which
    // the kit never makes over a folder.
    g_db.m_pTable = std::filesystem::is_regular_file(file, ec)
                        ? platform::CTable::Open(file)
                        : platform::CTable::Create(file, kLocalDBFields, kTags);
    if (!g_db.m_pTable) {
        DebugLogF("NC %s\n", strPath.c_str());
        return 1;
    }
    // The kit counts fields from 1: index 0 holds field 1, NAME, and index 9 holds field 10,
    // ACCOUNT.
    for (int i = 0; i < kLocalDBFieldCount; ++i)
        g_db.m_fields[size_t(i)] = g_db.m_pTable->FieldByNumber(i + 1);
    g_db.m_tag = g_db.m_pTable->TagByName(kLocalDBTag);
    return 1;
}

int CloseLocalDB() {
    if (!g_db.m_pTable) return 1;
    try {
        g_db.m_pTable->Close();
    } catch (const std::exception&) {
        DebugLogText("C LDBEx\n");
    }
    // Reached after a failed close too, so no stale handle outlives the table.
    g_db = {};
    return 1;
}

void ExitLocalDB() {
    if (!g_bStarted) return;
    // Closed while the hook is still installed, so errors raised by the close still reach the
    // trace log.
    CloseLocalDB();
    NetPortLeave(ENetPortShare::LocalDB);
    platform::SetTableErrorHook({});
    g_bStarted = false;
}
