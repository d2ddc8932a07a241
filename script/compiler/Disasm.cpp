/*
 * Turns a compiled code block into text by walking its cells from the entry cell on. A stored cell
 * value is mapped back to its instruction, whose string of operand kind letters then says how to
 * read the cells after it. The walk position is one cell index passed by reference: operand
 * printing moves it when an operand takes two cells, and the instruction printer moves it past the
 * rest. Names come from the caller's functions where these are set, otherwise from the machine's
 * own tables. Cells that are no instruction, operands cut off by the block's end and line entries
 * that hit no instruction get lines of their own, so a damaged block still shows where it breaks.
 */
#include "script/compiler/Disasm.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "script/compiler/SharedNames.h"
#include "script/compiler/TextEscape.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ForStep.h"
#include "script/runtime/FusedCompare.h"
#include "script/runtime/ModConst.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"

namespace {

constexpr uint16_t kNoLine = 0xFFFF;
// Code operands below this hold the routine's name atom: the call is not resolved yet.
constexpr uint64_t kFirstCodeAddress = 0x10000;
// Characters shown of a text that carries no length.
constexpr size_t kMostChars = 256;

// The result is cut at 63 characters, so names of unbounded length are joined with + and do not
// pass through here. The arguments go to a C variadic function: a std::string must be handed over
// as c_str().
std::string Format(const char* pszFormat, auto... args) {
    char szText[64];
    std::snprintf(szText, sizeof szText, pszFormat, args...);
    return szText;
}

// Without a precision to_chars gives the shortest text that reads back as the same value. It
// writes no NUL, so the string is built up to p.
std::string Shortest(double d) {
    char szText[32];
    auto [p, ec] = std::to_chars(szText, szText + sizeof szText, d);
    return std::string(szText, p);
}

// Floats need their own overload: 0.1f widened to double would print as 0.10000000149011612, here
// it stays 0.1.
std::string Shortest(float f) {
    char szText[32];
    auto [p, ec] = std::to_chars(szText, szText + sizeof szText, f);
    return std::string(szText, p);
}

// A quoted text, every byte outside printable ASCII, the quote and the backslash escaped.
std::string Quoted(std::string_view text) { return "\"" + EscapedText(text, '"') + "\""; }

// Holds only a view of the cells and a reference to the names, so both must outlive the lister.
class CLister {
public:
    CLister(std::span<const CCell> cells, const CDisasmNames& names)
        : m_cells(cells), m_names(names) {}

    // The text starts with "#" on each path, which lets callers that want the bare name drop it
    // with substr(1). An atom without text shows its number, such as "#<812>".
    std::string Atom(uint32_t nAtom) const {
        if (m_names.m_fnAtom) return "#" + m_names.m_fnAtom(nAtom);
        const char* pszText = Symbols.TextOrNull(nAtom);
        return pszText ? std::string("#") + pszText : Format("#<%u>", nAtom);
    }

    // Expects cell 0 of the block, not the entry cell that calls point at.
    std::string Routine(const CCell* pCode) const {
        if (m_names.m_fnRoutine) return m_names.m_fnRoutine(pCode);
        CRoutineInfo info;
        if (!GetRoutineInfo(pCode, info)) return "?";
        return Atom(info.m_nName).substr(1);
    }

    // An empty result means the handler is unknown; Operand then prints the plain word "handler".
    std::string Handler(const void* pHandler) const {
        if (m_names.m_fnHandler) return m_names.m_fnHandler(pHandler);
        CArgCheck check;
        if (!GetSysfuncCheck(reinterpret_cast<SysfuncHandler>(const_cast<void*>(pHandler)), check)) return "";
        return check.m_pszName;
    }

    // A frame slot by its offset.
    static std::string FrameSlot(int64_t n) {
        // Locals lie below the frame base, one value apart: -kValueSize is local 1, -2 *
        // kValueSize local 2.
        if (n < 0 && -n % kValueSize == 0) return Format("local %" PRId64, -n / kValueSize);
        // Parameters follow the frame header, so the offset kFrameHeaderSize itself is param 1.
        if (n >= kFrameHeaderSize && (n - kFrameHeaderSize) % kValueSize == 0)
            return Format("param %" PRId64, (n - kFrameHeaderSize) / kValueSize + 1);
        return Format("offset %" PRId64, n);
    }

    // The operand of kind chKind in cell nCell; a text consumes its length after it.
    std::string Operand(char chKind, uint32_t nInstr, uint32_t& nCell, char chNext) const {
        const CCell& cell = m_cells[nCell];
        int64_t n = cell.m_nInt;
        uint64_t w = cell.m_nWord;
        switch (chKind) {
            case 'o':
                return FrameSlot(n);
            case 'q': {
                // One cell packs the slot, the constant limit and the way back to the loop head.
                // The distance counts cells back from the instruction: at cell 40 with distance 12
                // the head is 28.
                CForStep step = UnpackForStep(w);
                return Format("%s to %d, head -> %" PRId64, FrameSlot(step.m_nSlotOffset).c_str(),
                              step.m_nLimit, int64_t(nInstr) - int64_t(step.m_nHeadDistance));
            }
            case 't': {
                // Here the limit field is no number but packs a second slot and an adjustment,
                // shown as "+ 1" or "- 1".
                CForStep step = UnpackForStep(w);
                CForLimitSlot limit = UnpackForLimitSlot(step.m_nLimit);
                return Format("%s to %s%s, head -> %" PRId64,
                              FrameSlot(step.m_nSlotOffset).c_str(),
                              FrameSlot(limit.m_nSlotOffset).c_str(),
                              limit.m_nAdd > 0 ? " + 1" : limit.m_nAdd < 0 ? " - 1" : "",
                              int64_t(nInstr) - int64_t(step.m_nHeadDistance));
            }
            case 'm':
                return Slot("member", w, 0);
            case 'g':
                // A name is looked up only for an offset on a value boundary; with 0 for the name,
                // Slot prints the raw offset.
                return Slot("global", w, w % kValueSize ? 0 : GlobalName(uint32_t(w / kValueSize)));
            case 'e': {
                // The operand is an address, turned into a byte offset from extern cell 0. An
                // address below that cell wraps in the unsigned subtraction and becomes negative
                // in the signed result, which the next test rejects.
                auto nByte = int64_t(w - uint64_t(uintptr_t(ExternCell(0))));
                if (nByte < 0 || nByte % kValueSize || nByte / kValueSize >= kExternSlots)
                    return "extern ?";
                auto nIndex = uint32_t(nByte / kValueSize);
                return Named(Format("extern %u", nIndex), ExternName(nIndex));
            }
            case 'i':
                return Format("%" PRId64, n);
            case 'w': {
                // Indexed by the comparison's enumerator, so the order here must match that
                // enumeration.
                static constexpr const char* kOps[] = {"<", "<=", ">", ">=", "=", "!="};
                CFusedCompare c = UnpackFusedCompare(w);
                // The right side has a cell of its own. Moving nCell onto it tells Instruction
                // that two cells were used.
                const CCell& right = m_cells[++nCell];
                std::string strRight = c.m_right == EFusedRight::Local ? FrameSlot(right.m_nInt)
                                       : c.m_right == EFusedRight::Int
                                           ? Format("%" PRId64, right.m_nInt)
                                           : Shortest(right.m_dReal);
                return Format("%s%s %s %s", c.m_bIfFalse ? "unless " : "",
                              FrameSlot(c.m_nLeft).c_str(), kOps[uint32_t(c.m_cmp) % 6],
                              strRight.c_str());
            }
            case 'v':
                return Format("%% %d", ModConstOf(w));
            case 'n':
            case 'x':
                return Format("%" PRIu64, w);
            case 'a':
                return Atom(uint32_t(w));
            case 'd':
                return Shortest(cell.m_dReal);
            case 'f':
                return Shortest(std::bit_cast<float>(uint32_t(w)));
            case 'c':
                // A resolved call points at the entry cell; stepping back kCodeEntryCell cells
                // gives the block start that Routine needs.
                if (w < kFirstCodeAddress) return "by name " + Atom(uint32_t(w));
                return "-> " + Routine(cell.m_pCode - kCodeEntryCell);
            case 'b':
                if (w >> 16) return Format("packed 0x%08" PRIX64, w);
                return Format("%" PRIu64 " bytes", w);
            case 'j':
                // The displacement is in bytes, counted from the instruction's own cell. With
                // 8-byte cells, 24 at cell 10 prints "+24 -> 13".
                if (n % int64_t(kCellSize)) return Format("%+" PRId64 " -> ?", n);
                return Format("%+" PRId64 " -> %" PRId64, n,
                              int64_t(nInstr) + n / int64_t(kCellSize));
            case 'h': {
                std::string strName = Handler(cell.m_pOp);
                return strName.empty() ? "handler" : "sysfunc " + strName;
            }
            case 's':
                return Text(static_cast<const char*>(cell.m_pOp), nCell, chNext == 'l');
            case 'l':
                return Format("length %" PRIu64, w);
            case 'k': {
                const auto* pClass = static_cast<const CScriptClass*>(cell.m_pOp);
                return pClass ? "class " + Atom(pClass->m_nAtom).substr(1) : "class ?";
            }
            case 'p':
                return Format("0x%" PRIX64, w);
            case 'r':
                return Format("0x%06" PRIX64, w);
            default:
                return Format("0x%" PRIX64, w);
        }
    }

    std::string Listing(std::span<const uint16_t> lines) const {
        std::string strOut;
        if (m_cells.size() < kCodeEntryCell) return "; no code block\n";
        // The low 32 bits hold the bytes of the locals, the high 32 bits those of the temporaries.
        uint64_t nSizes = m_cells[kCodeSizesCell].m_nWord;
        std::string strName =
            m_cells[kCodeRoutineCell].m_pOp ? Routine(m_cells.data()) : std::string("?");
        strOut += "; routine " + strName + "\n";
        strOut += Format("; %zu cells, %u locals, %u temporaries\n", m_cells.size(),
                         uint32_t(nSizes) / kValueSize, uint32_t(nSizes >> 32) / kValueSize);
        // Marks the lines whose start met an instruction; the others are reported after the walk.
        std::vector<bool> bListed(lines.size());
        for (uint32_t nCell = kCodeEntryCell; nCell < m_cells.size();) {
            for (size_t i = 0; i < lines.size(); ++i) {
                // Starts inside the block header count as the entry cell. Several lines may share
                // a cell, and each gets its own line of text.
                uint32_t nStart = std::max<uint32_t>(lines[i], kCodeEntryCell);
                if (lines[i] != kNoLine && nStart == nCell) {
                    strOut += Format("; line %zu\n", i + 1);
                    bListed[i] = true;
                }
            }
            strOut += Instruction(nCell);
        }
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] != kNoLine && !bListed[i])
                strOut += Format("; line %zu at cell %u, not an instruction\n", i + 1, lines[i]);
        return strOut;
    }

private:
    std::string Slot(const char* pszWhat, uint64_t nOffset, uint32_t nNameAtom) const {
        if (nOffset % kValueSize) return Format("%s offset %" PRIu64, pszWhat, nOffset);
        return Named(Format("%s %" PRIu64, pszWhat, nOffset / kValueSize), nNameAtom);
    }

    std::string Named(std::string strSlot, uint32_t nNameAtom) const {
        if (!nNameAtom) return strSlot;
        return strSlot + " (" + Atom(nNameAtom).substr(1) + ")";
    }

    // Characters with their length in the next cell, or up to their NUL.
    std::string Text(const char* pChars, uint32_t& nCell, bool bCounted) const {
        // A null text leaves the length cell unread, so the following 'l' operand prints it.
        if (!pChars) return "null";
        if (!bCounted) return Quoted(std::string_view(pChars, strnlen(pChars, kMostChars)));
        uint64_t nLength = m_cells[++nCell].m_nWord;
        return Quoted(std::string_view(pChars, nLength)) + Format(" (%" PRIu64 ")", nLength);
    }

    // One line: the cell, the instruction's name and its operands; nCell moves past them.
    std::string Instruction(uint32_t& nCell) const {
        uint32_t nInstr = nCell++;
        // EOp::Count means that the cell holds no known instruction: it is printed raw and the
        // walk goes on with the next cell.
        EOp op = OpFromAddress(m_cells[nInstr].m_pOp);
        if (op == EOp::Count)
            return Format("%5u  .cell 0x%" PRIX64 "\n", nInstr, m_cells[nInstr].m_nWord);
        std::string strLine = Format("%5u  %-22s", nInstr, kOpInfo[uint32_t(op)].m_pszName);
        const char* pszKinds = kOpInfo[uint32_t(op)].m_pszOperands;
        if (nCell + OpOperandCount(op) > m_cells.size()) {
            // Moving to the end stops the loop in Listing.
            nCell = uint32_t(m_cells.size());
            return strLine + " (cut)\n";
        }
        for (const char* p = pszKinds; *p; ++p) {
            uint32_t nFirst = nCell;
            strLine += p == pszKinds ? " " : ", ";
            strLine += Operand(*p, nInstr, nCell, p[1]);
            // For the kinds "sl" at cell 11, the text moves nCell to 12, so 'l' is skipped here
            // and the next operand starts at 13.
            if (nCell != nFirst) ++p;  // the length went with its text
            ++nCell;
        }
        while (!strLine.empty() && strLine.back() == ' ') strLine.pop_back();
        return strLine + "\n";
    }

    std::span<const CCell> m_cells;
    const CDisasmNames& m_names;
};

}  // namespace

std::string DisassembleCode(std::span<const CCell> cells, std::span<const uint16_t> lines,
                            const CDisasmNames& names) {
    return CLister(cells, names).Listing(lines);
}
