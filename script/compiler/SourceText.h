#pragma once

// The text form of script entities (".uni" files): a file holds any number of entities, each
// starting at its header line ("FUNCTION Foo", "ON Door Open", ...); lines that begin with
// "----" are command lines that steer an import and never belong to an entity. This is where a
// file is cut into entities; the source store stores them and runs the commands.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Files are read in pieces of at most this many characters, a line end included; the pieces of
// a longer line are lines of their own.
inline constexpr size_t kSourcePieceSize = 7996;
// An entity text holds at most this many bytes; the line that would reach one more is dropped
// and ends the file.
inline constexpr size_t kMaxEntityText = 65533;
// The largest source file an import reads: the store is a compound file of the version that
// holds at most 2 GB, and the count of bytes read reaches scripts as an INT.
inline constexpr uint64_t kMaxSourceFileSize = 0x7FFFFFFF;
// Entity names, as element names of the store, hold at most 31 characters.
inline constexpr size_t kMaxEntityName = 31;

struct CEntityHeader {
    uint32_t m_nKind = 0;  // source kind; ACTION comes out as FUNCTION
    std::string m_strName;
    std::string m_strClass;  // ON only
};

// The entity header scan: the kind and names of a header line ("FUNCTION Foo", "ACTION 'a b'",
// "CLASS BYNAME Door", "ON Door Open", ...), kind 0 for any other line. Names keep at most
// kMaxEntityName characters; a FUNCTION named like a system function is traced and still taken.
// ScanEntityHeader shows the warning box ".Warning: missing ..." for a keyword whose name is
// missing or malformed (not where the keyword is a word of code, followed by ":", "(" or "[");
// ScanSourceHeaderLine, which cuts files, shows none.
uint32_t ScanEntityHeader(std::string_view line, CEntityHeader& header);
uint32_t ScanSourceHeaderLine(std::string_view line, CEntityHeader& header);

// The version command ("V..." from its letter on): accepted when the first character after the
// letters is "2".
bool SourceVersionAccepted(std::string_view command);

// Reads a byte source as the text import reads a file: CR LF counts as LF, and lines come in
// pieces of at most kSourcePieceSize characters.
class CSourcePieceReader {
public:
    // fnRead fills up to n bytes and answers how many; 0 at the end.
    explicit CSourcePieceReader(std::function<size_t(char* pBuf, size_t n)> fnRead);

    // The next piece without its line end; false at the end of the input.
    bool Next(std::string& piece, bool& bLineEnd);
    // Bytes of the input taken by the pieces so far (a CR LF counts two).
    uint64_t Position() const { return m_nPosition; }

private:
    int Get();
    int Peek();

    std::function<size_t(char*, size_t)> m_fnRead;
    // Filled by m_fnRead alone, so never zeroed: a short source touches only what it uses.
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_nSize = 0;
    size_t m_nNext = 0;
    bool m_bEnd = false;
    uint64_t m_nPosition = 0;
};

struct CSourceEntity {
    CEntityHeader m_header;
    std::string m_strText;  // header line first, CR LF line ends, no command lines
};

// Where an entity reached kMaxEntityText: the entity, the file line of its header and the line
// that no longer fitted (both from 1). The import reports it, so that the lost rest is never lost
// without a word.
struct CSourceCut {
    CEntityHeader m_header;
    uint32_t m_nHeaderLine = 0;
    uint32_t m_nCutLine = 0;
};

// Cuts pieces into entities. Each finished entity goes to fnEntity; each command line that has
// "#" as its fifth character goes to fnCommand with the text from its letter on, line end
// included.
class CSourceSplitter {
public:
    using EntityFn = std::function<void(const CSourceEntity& entity)>;
    using CommandFn = std::function<void(std::string_view command)>;

    CSourceSplitter(EntityFn fnEntity, CommandFn fnCommand);

    // One piece; false once an entity reached its limit: it has been handed on, and nothing
    // after it may be read.
    bool Piece(std::string_view piece, bool bLineEnd);
    // Hands on the entity in progress at the end of the file.
    void Finish();
    bool FoundHeader() const { return m_bFoundHeader; }
    // The entity that reached the limit, once Piece has answered false.
    const CSourceCut* Cut() const { return m_bStopped ? &m_cut : nullptr; }

private:
    void Deliver();

    EntityFn m_fnEntity;
    CommandFn m_fnCommand;
    CSourceEntity m_entity;
    bool m_bInEntity = false;
    bool m_bFoundHeader = false;
    bool m_bStopped = false;
    uint32_t m_nLine = 1;  // the file line the next piece belongs to
    uint32_t m_nEntityLine = 0;
    CSourceCut m_cut;
};

// Cuts a whole text; answers the bytes read (less than its size when the limit stopped it, and
// then pCut, when given, tells where).
size_t SplitSourceText(std::string_view text, const CSourceSplitter::EntityFn& fnEntity,
                       const CSourceSplitter::CommandFn& fnCommand, bool* pbFoundHeader = nullptr,
                       std::optional<CSourceCut>* pCut = nullptr);

// The export form: the stored text, and CR LF more unless it ends with an empty line already.
void AppendExportText(std::string& out, std::string_view text);
// What an export writes for an entity whose text cannot be read.
std::string ExportStub(uint32_t nKind, std::string_view name, std::string_view className);

// The copy of a class under a new name: the header "CLASS <old>" (the first two tokens, blanks,
// tabs, CR and LF between them, looked for in the first kClassHeaderScan characters, case
// ignored) gets the new name. A shorter one is padded with blanks so that the text keeps its
// length; a longer one moves the rest, unless the text would reach kClassTextLimit bytes. The
// text is unchanged unless the answer is Renamed.
inline constexpr size_t kClassHeaderScan = 7998;
inline constexpr size_t kClassTextLimit = 65534;
enum class EClassRename { Renamed, NoKeyword, NoName, Overflow };
EClassRename RenameClassHeader(std::string& text, std::string_view oldName,
                               std::string_view newName);
