#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The registry: the program's settings, user profiles and spaces list. Two roots, the current
// user's and the machine's, each an SQLite database in the configuration folder. Keys form a tree
// of names separated by backslashes; keys and values are named without regard to 1252 letter case
// and keep the case they were created with. Names, class names and data are 8-bit bytes, stored
// as given. Every call answers with a system error code: ERROR_SUCCESS or one of the codes below.
namespace platform {

// System error codes, with the numbers the original's registry calls answered.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;  // no such key or value
constexpr uint32_t ERROR_ACCESS_DENIED =
    5;  // a change through a read-only key; a key with sub-keys
constexpr uint32_t ERROR_INVALID_HANDLE = 6;      // a key object that is not open
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;  // a NUL in a name, an empty name inside a path
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;     // enumeration past the last item
constexpr uint32_t ERROR_BADKEY = 1010;           // no sub-key named where one must be
constexpr uint32_t ERROR_REGISTRY_CORRUPT = 1015;
constexpr uint32_t ERROR_REGISTRY_IO_FAILED = 1016;
constexpr uint32_t ERROR_KEY_DELETED = 1018;  // the key of an open handle is gone

// Value types. Any other number is stored and given back as it is.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

enum class ERegRoot { CurrentUser, LocalMachine };

// A key opened for reading refuses every change made through it with ERROR_ACCESS_DENIED.
enum class ERegAccess { Read, All };

struct CRegValue {
    uint32_t m_nType = 0;
    std::string m_strData;  // the raw bytes, whatever the type (a REG_SZ keeps its NUL if written)
};

// Lengths are in bytes (= 1252 characters), without terminating NULs.
struct CRegKeyInfo {
    uint32_t m_nSubKeys = 0;
    uint32_t m_nMaxSubKeyLen = 0;
    uint32_t m_nValues = 0;
    uint32_t m_nMaxValueNameLen = 0;
    uint32_t m_nMaxValueLen = 0;
    std::string m_strClass;
};

class CRegDatabase;
class CRegKey;

// Copies the values and the whole sub-key tree of source into target (which needs full
// access), in one transaction: values of the same name are replaced, existing sub-keys merged,
// new sub-keys get the source's class names. Sub-keys (at any depth) for which skipKey answers
// true are left out with everything below them. The source is read before anything is written,
// so a target inside the source's tree is copied once.
uint32_t CopyTree(const CRegKey& source, const CRegKey& target,
                  const std::function<bool(std::string_view)>& skipKey = {});

// An open key. It names its key by identity, not by path: once the key is deleted (by this
// process or another), every call through the handle answers ERROR_KEY_DELETED, even when a key
// of the same path has been created since. Any thread may use any key; calls are serialised per
// root. A key inherited by a forked child answers ERROR_INVALID_HANDLE there.
class CRegKey {
public:
    CRegKey();
    ~CRegKey();
    CRegKey(CRegKey&& other) noexcept;
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Opens an existing key; an empty path opens the root (or the parent) itself. One trailing
    // backslash is allowed; an empty name anywhere else is ERROR_INVALID_PARAMETER.
    uint32_t Open(ERegRoot root, std::string_view strPath, ERegAccess access);
    uint32_t Open(const CRegKey& parent, std::string_view strPath, ERegAccess access);
    // Opens the key with full access, creating it and every missing key above it; the keys it
    // creates get the class name, existing ones keep theirs. *pbCreated tells whether the last one
    // was new. A read-only parent refuses.
    uint32_t Create(ERegRoot root, std::string_view strPath, std::string_view strClass,
                    bool* pbCreated = nullptr);
    uint32_t Create(const CRegKey& parent, std::string_view strPath, std::string_view strClass,
                    bool* pbCreated = nullptr);
    void Close();
    bool IsOpen() const { return m_pDb != nullptr; }

    // The empty name is the key's default value.
    uint32_t QueryValue(std::string_view strName, CRegValue& value) const;
    uint32_t SetValue(std::string_view strName, uint32_t nType, std::string_view data);
    uint32_t DeleteValue(std::string_view strName);

    // Sub-keys come in order of their names without regard to case, values in the order they
    // were first set (setting a value again keeps its place).
    uint32_t EnumKey(uint32_t nIndex, std::string& strName) const;
    uint32_t EnumValue(uint32_t nIndex, std::string& strName, CRegValue& value) const;
    uint32_t QueryInfo(CRegKeyInfo& info) const;

    // Deletes the key at strPath below this one, which must have no sub-keys (else
    // ERROR_ACCESS_DENIED). An empty path is ERROR_BADKEY: a key never deletes itself.
    uint32_t DeleteKey(std::string_view strPath);
    // Deletes the key at strPath with everything below it, in one transaction.
    uint32_t DeleteTree(std::string_view strPath);
    // Whether other is this key or lies below it. Keys of different roots never contain each
    // other.
    uint32_t Contains(const CRegKey& other, bool& bContains) const;

private:
    // A null pClass opens, else creates with that class.
    uint32_t OpenBelow(std::shared_ptr<CRegDatabase> pDb, int64_t nParent, std::string_view strPath,
                       ERegAccess access, const std::string_view* pClass, bool* pbCreated);
    template <class F>
    uint32_t DeleteBelow(std::string_view strPath, F fnDelete);

    friend uint32_t CopyTree(const CRegKey&, const CRegKey&,
                             const std::function<bool(std::string_view)>&);
    std::shared_ptr<CRegDatabase> m_pDb;
    int64_t m_nId = 0;
    ERegAccess m_access = ERegAccess::Read;
};

// The database of a root: "registry-user.db" or "registry-machine.db" in the folder named by
// TESSARAND_CONFIG, else $XDG_CONFIG_HOME/tessarand, else ~/.config/tessarand.
std::filesystem::path RegistryFile(ERegRoot root);

// Lets go of the databases; keys still open keep theirs. The next Open or Create looks for the
// configuration folder anew.
void CloseRegistry();

}  // namespace platform
