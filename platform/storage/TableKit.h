#pragma once

// The table kit: record tables with fixed fields and key tags, as the resource cache and the
// known-visitor table keep them. Each table file is an SQLite database of its own under the
// file's name: one table of records, one index per tag, and the descriptions of fields and
// tags, by which an opened file is checked. Field values go into SQL only as bound parameters.
//
// A table has a current record: a seek makes the found record current, an append starts a
// blank one. Assignments change the current record; the change is written when the record is
// left (a seek, a new append), at Unlock, Flush and Close. Between Lock and Unlock the changes
// form one transaction. Failures raise TableException.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TableException : public std::runtime_error {
public:
    TableException(const std::string& strWhat, int nCode) : std::runtime_error(strWhat), m_nCode(nCode) {}
    // The database's result code, or 0 for a misuse of the kit.
    int Code() const { return m_nCode; }

private:
    int m_nCode;
};

// Field types: characters (bytes, at most the width), numbers (width digits with decimals),
// memos (any number of bytes) and dates (width 8: "CCYYMMDD", or empty for no date).
inline constexpr char kFieldChar = 'C';
inline constexpr char kFieldNumeric = 'N';
inline constexpr char kFieldMemo = 'X';
inline constexpr char kFieldDate = 'D';
inline constexpr int kDateWidth = 8;

// Every error the kit meets, for any table, is handed to the error hook before it is answered
// (a null table or a TableException): its kind, the database's result code (0 when the
// database was not asked) and a description naming the file.
enum ETableError : int {
    kTableErrorCreate = 1,  // a table file cannot be made
    kTableErrorOpen = 2,    // a table file is missing, damaged or no table of this kit
    kTableErrorAccess = 3,  // reading or writing records failed
    kTableErrorMisuse = 4,  // a call the table refuses (a wrong field, no current record...)
};
using TableErrorHook = std::function<void(int nError, int nCode, const std::string& strText)>;
// Installs the hook (empty: none) for every table of the process; gives back the previous one.
// The hook runs on the thread that met the error and must not call the kit.
TableErrorHook SetTableErrorHook(TableErrorHook hook);

// A name is 1 to 10 characters of A-Z, 0-9 and "_", beginning with a letter.
struct CTableFieldDesc {
    std::string strName;
    char cType = kFieldChar;
    int nWidth = 0;
    int nDecimals = 0;
};

// The expression is the name of one character field.
struct CTableTagDesc {
    std::string strName;
    std::string strExpression;
    bool bUnique = false;
};

// Seek's answer when a record with the key was found and made current.
inline constexpr int kTableFound = 0;
inline constexpr int kTableNotFound = 1;

// The connection behind a table (the kit's own).
struct CTableDb;

class CTable {
public:
    // A field or tag of this table; an empty one (from a name or number the table lacks) is
    // refused by every operation.
    struct Field {
        int n = -1;
        explicit operator bool() const { return n >= 0; }
    };
    struct Tag {
        int n = -1;
        explicit operator bool() const { return n >= 0; }
    };

    // A new table file (an existing file of that name is replaced, a folder never is); null
    // when the descriptions are not valid or the file cannot be written.
    static std::unique_ptr<CTable> Create(const std::filesystem::path& file,
                                          std::span<const CTableFieldDesc> fields,
                                          std::span<const CTableTagDesc> tags);
    // An existing table file; null when it is missing, is not a table of this kit, or is
    // damaged.
    static std::unique_ptr<CTable> Open(const std::filesystem::path& file);
    ~CTable();
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    const std::filesystem::path& Path() const { return m_file; }
    int FieldCount() const { return int(m_fields.size()); }
    // Fields by number, 1 to FieldCount().
    Field FieldByNumber(int nNumber) const;
    // The description of a field of this table.
    const CTableFieldDesc& FieldDesc(Field field) const { return Desc(field); }
    Tag TagByName(std::string_view strName) const;

    // Later seeks use the tag; an empty tag selects the natural order, where seeks are refused.
    void SelectTag(Tag tag);
    // kTableFound when a record has the key in the selected tag's field (the first such
    // record), which becomes current; else kTableNotFound and no record is current. A key
    // longer than the field is cut to its width, as assigned keys are.
    int Seek(std::string_view key);

    // Lock begins a transaction (taking the file's write lock; waits a while for another
    // process); Unlock writes the current record and commits. Abandon rolls back what was
    // written since Lock and drops the current record's unwritten changes.
    void Lock();
    void Unlock();
    void Abandon();
    bool Locked() const { return m_bLocked; }

    // A blank current record (empty texts and memos, zero numbers), written by Append.
    void AppendStart();
    void Append();

    // Into the current record's field. Characters beyond a character field's width are cut;
    // a number must fit the field's width (a character field holds its decimal text); a date
    // field takes "CCYYMMDD" of a real date or an empty text.
    void AssignText(Field field, std::string_view text);
    void AssignNumber(Field field, double dValue);
    void AssignMemo(Field field, std::span<const uint8_t> bytes);

    // From the current record's field.
    double Number(Field field);
    const std::string& Text(Field field);
    bool Equals(Field field, std::span<const uint8_t> bytes);
    size_t MemoLength(Field field);
    std::span<const uint8_t> MemoBytes(Field field);

    // Writes the current record's changes (committed unless the table is locked).
    void Flush();
    // Writes, commits and closes; raises when that fails. The destructor closes without
    // raising.
    void Close();

private:
    CTable(std::filesystem::path file, std::unique_ptr<CTableDb> pDb,
           std::vector<CTableFieldDesc> fields, std::vector<std::pair<std::string, int>> tags);
    const CTableFieldDesc& Desc(Field field) const;
    void Load();
    void WritePending();
    std::string Cut(const CTableFieldDesc& desc, std::string_view text) const;

    std::filesystem::path m_file;
    std::unique_ptr<CTableDb> m_pDb;
    std::vector<CTableFieldDesc> m_fields;
    std::vector<std::pair<std::string, int>> m_tags;  // name, field index
    int m_nTag = -1;
    bool m_bLocked = false;
    // The current record: its row (0 while appending or without one), its values once loaded,
    // and whether they changed.
    int64_t m_nRow = 0;
    bool m_bAppending = false;
    bool m_bLoaded = false;
    bool m_bChanged = false;
    std::vector<std::string> m_values;  // character and memo fields
    std::vector<double> m_numbers;      // numeric fields
};

// Deletes a table file with the journal the database may keep beside it, so that a table
// made anew under the name never meets an old journal. True when nothing of it is left; a
// folder of that name is left alone (false).
bool DeleteTableFile(const std::filesystem::path& file);

}  // namespace platform
