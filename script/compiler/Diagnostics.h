#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The printing helpers of compiler messages: names of source kinds, variable kinds and tree
// nodes, and the "may be" suggestions for misspelt names.

// Source kinds.
inline constexpr uint32_t kSourceAction = 1;
inline constexpr uint32_t kSourceFunction = 2;
inline constexpr uint32_t kSourceClass = 3;
inline constexpr uint32_t kSourceOn = 4;
inline constexpr uint32_t kSourcePosture = 5;
inline constexpr uint32_t kSourceTemplate = 6;

// "ACTION" ... "TEMPLATE", "unknown SourceType" for any other.
const char* SourceTypeName(uint32_t nKind);
// The same, but "ON " (with a blank) for ON: for texts that name the method after it.
const char* SourceTypePrefix(uint32_t nKind);
// The kind of a kind keyword atom (ACTION, FUNCTION, CLASS, METHOD, POSTURE, TEMPLATE); 0 for
// any other atom, after a trace line naming it.
uint32_t Atom2SourceType(uint32_t nAtom);
// The keyword atom of a kind, 0 for an unknown kind.
uint32_t SourceType2Atom(uint32_t nKind);

// Variable kinds of symbol entries: 1 "LOCAL" ... 7 "EXTERN", else "UNKNOWN".
const char* VarKindName(uint32_t nKind);

inline constexpr uint32_t kAstKinds = 73;
// The printed name of the node whose node word is given (its low 10 bits are the kind);
// "Unknown AST ID '%x'" for a kind out of range.
std::string AstKindName(uint32_t nNodeWord);
// The same for a node, "EMPTY" for none.
std::string AstNodeName(const uint32_t* pNode);

// The candidate lists that the suggestions search: the registered system functions and the
// open source store's lists. A tool adds names of its own through the hook (trolm offers the
// FUNCTIONs of the file it checks, which no store holds). fnOffer returns false once it needs
// no more names.
enum class ENameList { SystemFunctions, StoredFunctions, StoredClasses, StoredTemplates };
using CompilerNameListHook =
    std::function<void(ENameList list, const std::function<bool(std::string_view)>& fnOffer)>;
CompilerNameListHook SetCompilerNameListHook(CompilerNameListHook fnHook);
// Offers the names of a list: the registry's or the store's, then the hook's.
void CompilerForEachName(ENameList list, const std::function<bool(std::string_view)>& fnOffer);

// A misspelt name's suggestion: the first candidate made of the same set of characters,
// letters compared without case; order and repetitions do not count.
class CNameSuggestion {
public:
    explicit CNameSuggestion(std::string_view name) : m_name(name) {}
    // Takes the candidate when it is the first alike; false once one has been taken.
    bool Offer(std::string_view candidate);
    bool Found() const { return m_bFound; }
    const std::string& Name() const { return m_strFound; }

private:
    std::string_view m_name;
    std::string m_strFound;
    bool m_bFound = false;
};

// Formats into 512 characters and writes the text to the trace log, where debugger output
// goes on this host.
void OutputDebugF(const char* pszFormat, ...);

// An error in source text found outside a compilation (the import's): logged, given to the
// message hook as a compilation's error is, so that the tools count it, and shown as an error box.
void SourceErrorReport(const std::string& strText, const char* pszFile, int nLine);
