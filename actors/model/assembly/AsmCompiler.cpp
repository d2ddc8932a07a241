// The assembly compiler: tokens, the header statements and the part attributes.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actors/model/assembly/Assembly.h"
#include "actors/model/assembly/AsmReader.h"
#include "base/errors/ErrorReport.h"
#include "script/runtime/AtomTable.h"

namespace {

using namespace asmc;

#include "actors/model/assembly/AsmKeywords.inc"

// Pins the table's size, so adding or removing a keyword in the included file stops the build
// until this number is changed too.
static_assert(std::size(kAsmKeywordTable) == 66);

// The index of a keyword the code names; a misspelt name does not compile.
consteval int Kw(std::string_view name) {
    // A keyword's number is its place in the table. Being known at compile time it can serve as a
    // case label, and reordering the table needs no change in the switches.
    for (size_t i = 0; i < std::size(kAsmKeywordTable); ++i)
        if (kAsmKeywordTable[i] == name) return int(i);
    throw "not an assembly keyword";
}

constexpr size_t kKeywordChars = 63;
constexpr size_t kQuotedTextMax = 32000;
constexpr size_t kMemberMax = 9999;
constexpr size_t kPaintNameMax = 127;
constexpr double kRadiansToDegrees = 57.29577951308232;

// What PAINT and ADD have in common. The plain flag stays set unless a texture name is read, which
// starts the flags again from 0.
struct PaintSpec {
    int32_t nWidth = 0, nHeight = 0;
    std::string strName;
    uint32_t nColour = 0;
    uint32_t nFlags = kAsmPaintPlain;
};

// Three whole numbers from the current token on, each but the last followed by an optional comma.
std::array<int32_t, 3> ReadThree(CAsmReader& r) {
    // "1, 2, 3" and "1 2 3" read the same. The reader ends on the token after the third number,
    // and a comma there is left to the caller.
    std::array<int32_t, 3> n{};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) r.SkipComma();
        n[i] = r.I();
        r.Next();
    }
    return n;
}

// The flags a part attribute of one word sets (or, for NOCULL, clears).
struct CPartFlag {
    int nKeyword;
    uint32_t nFlag;
    bool bSet;
};
// Looked up in ParsePart's default branch, so a new one-word flag needs only a row here and its
// keyword in the table.
constexpr CPartFlag kPartFlags[] = {
    {Kw("NOSHADOW"), kAsmPartNoShadow, true}, {Kw("PRELIT"), kAsmPartPrelit, true},
    {Kw("NOFILTER"), kAsmPartNoFilter, true}, {Kw("TRANSP"), kAsmPartTransparent, true},
    {Kw("NOCULL"), kAsmPartCull, false},
};

// The flags a header statement of one word sets.
struct CHeaderFlag {
    int nKeyword;
    uint32_t nFlag;
};
// NOCULL stands in both tables: among the header statements it sets a flag of the whole assembly,
// inside a part it clears that part's cull flag.
constexpr CHeaderFlag kHeaderFlags[] = {
    {Kw("NOCLIMB"), kAsmNoClimb},     {Kw("NODRAG"), kAsmNoDrag},
    {Kw("PAINTABLE"), kAsmPaintable}, {Kw("DECORABLE"), kAsmDecorable},
    {Kw("NOCULL"), kAsmNoCull},       {Kw("FORESHORTEN"), kAsmForeshorten},
    {Kw("NOXMIT"), kAsmNoXmit},       {Kw("OCCLUDER"), kAsmOccluder},
    {Kw("WALL"), kAsmWall},           {Kw("WINDOW"), kAsmWindow},
};

// [a [,] b [,]] ( [$]name [,] {TILED | TRANSP} | RGB r [,] g [,] b [,] ); false only for a
// size without its second number.
bool ReadPaintSpec(CAsmReader& r, PaintSpec& spec) {
    // A leading digit means a size, so a texture name without a size in front must not begin with
    // one. "256, 128 brick TILED" gives width 256, height 128, the name "brick" and the tiled
    // flag.
    if (r.IsWord() && IsDigit(r.m_tok[0])) {
        spec.nWidth = r.I();
        r.Next();
        r.SkipComma();
        if (!r.IsWord()) return false;
        spec.nHeight = r.I();
        r.Next();
        r.SkipComma();
        // A keyword behind the size is the next attribute.
        if (r.IsWord() && !r.Is(Kw("RGB")) && r.Keyword() >= 0) return true;
        r.SkipComma();
    }
    bool bDollar = false;
    if (r.IsPunct('$')) {
        bDollar = true;
        r.Next();
    }
    if (r.IsWord() && !r.Is(Kw("RGB"))) {
        // The dollar sign stays part of the name and counts towards its limit, which is why one
        // character less is taken from the token.
        spec.strName = bDollar ? "$" + std::string(r.m_tok.substr(0, kPaintNameMax - 1))
                               : std::string(r.m_tok.substr(0, kPaintNameMax));
        r.Next();
        r.SkipComma();
        spec.nFlags = 0;
        // The options may come in any order and be repeated, since each only sets its bit.
        for (;;) {
            if (r.Is(Kw("TILED"))) {
                spec.nFlags |= kAsmPaintTiled;
            } else if (r.Is(Kw("TRANSP"))) {
                spec.nFlags |= kAsmPaintTransparent;
            } else {
                break;
            }
            r.Next();
        }
        return true;
    }
    // With neither a name nor RGB the token is left for the caller and the colour keeps the value
    // the caller put in.
    if (r.Is(Kw("RGB"))) {
        r.Next();
        const auto rgb = ReadThree(r);
        r.SkipComma();
        spec.nColour = PackColour(rgb[0], rgb[1], rgb[2]);
    }
    return true;
}

// One part from its name (the current token) to the first token that is none of its
// attributes. Null after the error box.
std::unique_ptr<AsmPart> ParsePart(CAsmReader& r, CAssembly& a, size_t nIndex) {
    // Each attribute case reads its own tokens and leaves the reader on the one behind them; the
    // loop's end then skips an optional comma. Besides filling the part, the cases record in the
    // assembly's bit sets which aspects the text gave, under nIndex, so the caller must keep
    // nIndex within what those sets hold.
    auto pPart = std::make_unique<AsmPart>();
    AsmPart& p = *pPart;
    // Marks the part as one that a rebuild of an actor has to build; RebuildFromList carries over
    // the old graphics of the others.
    p.m_nRebuild = 1;
    auto bit = [&](EAsmBits which) { a.m_bits[which].set(nIndex); };
    if (r.m_tok.size() > 1 && r.m_tok[0] == '_' && IsDigit(r.m_tok[1])) bit(kAsmSkeletonBits);
    p.m_nName = Symbols.Add(r.m_tok.data(), uint32_t(r.m_tok.size()));
    // Remembered so that the error below can quote the text from the part's name onwards.
    const size_t nNameStart = r.m_nTokStart;
    r.Next();
    if (r.IsPunct(':')) r.Next();
    if (!r.IsWord()) {
        std::string strQuoted(r.Span(nNameStart, r.m_nPos));
        // A quotation this long is left out and the plain message shown in its place.
        if (strQuoted.size() >= kQuotedTextMax) {
            r.Error("Syntax Error");
        } else {
            AsmError(r.m_nLine, "Syntax Error:", &strQuoted);
        }
        return nullptr;
    }
    // Every decoration starts with unset slots; COLs of earlier parts do not leak into it.
    std::vector<AsmDecoration> decorations;
    for (;;) {
        const int nKeyword = r.Keyword();
        switch (nKeyword) {
        case Kw("SRF"):
            r.Next();
            if (!r.IsWord()) {
                r.Error("Bad SRF declaration");
                return nullptr;
            }
            p.m_strSurface = r.m_tok;
            // SRF clears the box flag and BOX clears the surface name, so the later of the two
            // decides.
            p.m_nFlags &= ~kAsmPartBox;
            bit(kAsmShapeBits);
            r.Next();
            break;
        case Kw("WRAPS"): {
            r.Next();
            p.m_nWrapMode = kAsmWrap;
            if (r.Is(Kw("TIGHT"))) {
                p.m_nWrapMode = kAsmWrapTight;
                r.Next();
            } else if (r.Is(Kw("DYNAMIC"))) {
                p.m_nWrapMode = kAsmWrapDynamic;
                r.Next();
            }
            if (!r.IsPunct('(')) {
                r.Error("Missing '(' in WRAPS");
                return nullptr;
            }
            r.Next();
            std::vector<uint32_t> joints;
            // The first token is a joint even when it is ")".
            do {
                // Without this test a missing ")" would keep the loop running at the end of the
                // text.
                if (r.m_kind == EToken::End) {
                    r.Error("Bad WRAPS declaration (Missing ')'?)");
                    return nullptr;
                }
                uint32_t nJoint = Symbols.Add(r.m_tok.data(), uint32_t(r.m_tok.size()));
                // Names beyond the limit are still read but dropped, so the closing bracket is
                // found all the same.
                if (joints.size() < kAsmMaxWrapJoints) joints.push_back(nJoint);
                r.Next();
                r.SkipComma();
            } while (!r.IsPunct(')'));
            // A second WRAPS replaces the joints of the first and does not add to them.
            p.m_wrapJoints = std::move(joints);
            r.Next();
            break;
        }
        case Kw("BOX"):
            p.m_strSurface.clear();
            p.m_nFlags |= kAsmPartBox;
            p.m_nPrimitive = kAsmBoxPrimitive;
            bit(kAsmShapeBits);
            r.Next();
            break;
        case Kw("SIDE"):
            p.m_strSurface.clear();
            p.m_nFlags |= kAsmPartSide;
            r.Next();
            p.m_nPrimitive = r.I();
            bit(kAsmShapeBits);
            r.Next();
            break;
        case Kw("DIM"):
            // Triple is called with the reader still on the keyword; TripleHere, used by FROM and
            // TO, is called on the first number.
            p.m_size = r.Triple();
            bit(kAsmSkeletonBits);
            break;
        case Kw("ORIGIN"):
            p.m_origin = r.Triple();
            bit(kAsmSkeletonBits);
            break;
        case Kw("NONBBOX"):
            p.m_bNonBBox = 1;
            bit(kAsmSkeletonBits);
            r.Next();
            break;
        case Kw("HEADPART"):
            p.m_bHeadPart = 1;
            bit(kAsmSkeletonBits);
            r.Next();
            break;
        case Kw("FROM"):
            r.Next();
            p.m_nParent = Symbols.Add(r.m_tok.data(), uint32_t(r.m_tok.size()));
            r.Next();
            r.SkipComma();
            p.m_jointOffset = r.TripleHere();
            bit(kAsmSkeletonBits);
            break;
        case Kw("AXES"):
            // The letters are read and ignored: written texts always name X, Y, Z.
            for (uint32_t& nSign : p.m_axisSigns) {
                // "AXES X -Y Z" gives the signs 1, 0, 1. A minus is a token of its own, so it
                // takes a second step to reach its letter.
                r.Next();
                nSign = 1;
                if (r.IsPunct('-')) {
                    nSign = 0;
                    r.Next();
                }
            }
            r.Next();
            bit(kAsmSkeletonBits);
            break;
        case Kw("RANGE"):
            r.Next();
            for (int32_t& n : p.m_ranges) {
                n = r.I();
                r.Next();
                r.SkipComma();
            }
            bit(kAsmSkeletonBits);
            break;
        case Kw("TO"):
            // Written texts name the part itself first.
            r.Next();
            // A first token that does not begin with a digit is taken for the part's name and
            // skipped, so an offset given without the name has to begin with one.
            if (r.m_tok.empty() || !IsDigit(r.m_tok[0])) r.Next();
            p.m_jointEnd = r.TripleHere();
            bit(kAsmSkeletonBits);
            break;
        case Kw("JOINT"):
            r.Next();
            p.m_nJoint = Symbols.Add(r.m_tok.data(), uint32_t(r.m_tok.size()));
            r.Next();
            bit(kAsmSkeletonBits);
            break;
        case Kw("POS"):
            p.m_pos = r.Triple();
            break;
        case Kw("SCALE"):
            p.m_scale = r.Triple();
            break;
        case Kw("ROT"): {
            // The text gives radians.
            AsmVec rot = r.Triple();
            // A text value of 1.5708 is stored as about 90.
            for (size_t i = 0; i < 3; ++i) p.m_rot[i] = ToFloat(rot[i] * kRadiansToDegrees);
            break;
        }
        case Kw("INIT"):
            r.Next();
            p.m_init = ReadThree(r);
            bit(kAsmSkeletonBits);
            break;
        case Kw("MUSCLE"): {
            r.Next();
            p.m_muscleNames.emplace_back(r.m_tok);
            r.Next();
            float fValue = 0;
            // The value is optional. A muscle named without one gets 0, which keeps the names and
            // values in step.
            if (!r.m_tok.empty() && (IsDigit(r.m_tok[0]) || r.m_tok[0] == '-')) {
                fValue = r.F();
                r.Next();
            }
            p.m_muscleValues.push_back(fValue);
            bit(kAsmSkeletonBits);
            break;
        }
        case Kw("PAINT"): {
            r.Next();
            if (r.Is(Kw("ENVMAP"))) {
                p.m_nFlags |= kAsmPartEnvMap;
                r.Next();
            }
            p.m_bHasPaint = 1;
            PaintSpec spec;
            // White is the colour of a PAINT that names neither a texture nor an RGB value.
            spec.nColour = 0xFFFFFF;
            if (!ReadPaintSpec(r, spec)) {
                r.Error("Bad BASE Syntax");
                return nullptr;
            }
            p.m_nPaintWidth = spec.nWidth;
            p.m_nPaintHeight = spec.nHeight;
            p.m_nPaintColour = spec.nColour;
            p.m_nPaintFlags = spec.nFlags;
            // A texture without a usable size gets 256 by 256, even when only one of the two
            // numbers is 0. Naming a texture clears the plain colour flag and naming none sets it,
            // so the last PAINT decides.
            if (!spec.strName.empty()) {
                p.m_strPaintTexture = std::move(spec.strName);
                if (p.m_nPaintWidth <= 0 || p.m_nPaintHeight <= 0)
                    p.m_nPaintWidth = p.m_nPaintHeight = 256;
                p.m_nFlags &= ~kAsmPartPlainColour;
            } else {
                p.m_nFlags |= kAsmPartPlainColour;
            }
            bit(kAsmPaintBits);
            break;
        }
        case Kw("ADD"): {
            // A part takes one ADD; the vector thus holds at most one decoration, the one every
            // COL writes to.
            if (!decorations.empty()) {
                r.Error("Too many ADDs");
                return nullptr;
            }
            r.Next();
            PaintSpec spec;
            if (!ReadPaintSpec(r, spec)) {
                r.Error("Bad ADD Syntax");
                return nullptr;
            }
            decorations.push_back({spec.nWidth, spec.nHeight, std::move(spec.strName), kAsmUnsetBlock});
            bit(kAsmDecorationBits);
            break;
        }
        case Kw("COL"): {
            if (decorations.empty()) {
                r.Error("COL without ADD");
                return nullptr;
            }
            r.Next();
            // "COL 2 RGB 10, 20, 30" fills slot 2, and the word RGB may be left out. For a slot
            // outside 0 to 7 the numbers are read and dropped, so the reader stays in step with
            // the text.
            int32_t nSlot = r.I();
            r.Next();
            if (r.Is(Kw("RGB"))) r.Next();
            const auto rgb = ReadThree(r);
            if (nSlot >= 0 && nSlot < 8)
                decorations.back().colours[size_t(nSlot)] = PackColour(rgb[0], rgb[1], rgb[2]);
            break;
        }
        default: {
            auto it = std::find_if(std::begin(kPartFlags), std::end(kPartFlags),
                                   [&](const CPartFlag& f) { return f.nKeyword == nKeyword; });
            // Anything that is no part attribute ends the part and is not consumed, since it may
            // be the next part's name.
            if (it == std::end(kPartFlags)) {
                p.m_decorations = std::move(decorations);
                return pPart;
            }
            p.m_nFlags = it->bSet ? p.m_nFlags | it->nFlag : p.m_nFlags & ~it->nFlag;
            r.Next();
            break;
        }
        }
        r.SkipComma();
    }
}

}  // namespace

void asmc::AsmError(int nLine, const char* pszMessage, const std::string* pQuoted) {
    std::string strText = "Line " + std::to_string(nLine) + ":\n" + pszMessage;
    if (pQuoted) strText += " '" + *pQuoted + "'";
    constexpr size_t kBoxTextMax = 511;
    if (strText.size() > kBoxTextMax) strText.resize(kBoxTextMax);
    ShowMessageBox(strText.c_str(), "Assembly Compiler", MB_ICONERROR);
}

std::span<const std::string_view> AsmKeywords() { return kAsmKeywordTable; }

// Compares without regard to case by raising only a to z, which does not depend on the locale. A
// word longer than 63 characters is cut first; -1 means it is no keyword.
int AsmKeywordIndex(std::string_view word) {
    std::string upper(word.substr(0, kKeywordChars));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (size_t i = 0; i < std::size(kAsmKeywordTable); ++i)
        if (kAsmKeywordTable[i] == upper) return int(i);
    return -1;
}

// Reads header statements up to the first token that is none, then parts up to another ASM or a
// token that is no word. A null text counts as empty and succeeds without parts. After a false
// result the assembly keeps what was read up to the error.
bool CAssembly::ParseHeader(const char* pszText, size_t* pnNext) {
    Reset();
    CAsmReader r(pszText ? pszText : "");
    r.Next();
    for (bool bHeader = true; bHeader;) {
        const int nKeyword = r.Keyword();
        switch (nKeyword) {
        case Kw("ASM"):
            r.Next();
            if (!r.IsWord()) {
                r.Error("bad assembly name");
                return false;
            }
            m_strName = r.m_tok;
            r.Next();
            break;
        case Kw("LEVEL"):
            r.Next();
            if (!r.IsWord()) {
                r.Error("bad level");
                return false;
            }
            m_nLevel = r.I();
            r.Next();
            break;
        case Kw("CAT"):
            r.Next();
            if (!r.IsWord()) {
                r.Error("bad category name");
                return false;
            }
            // Cleared first, so a shorter name leaves no letters of an earlier one: "AB" fills two
            // places and "FURNITURE" leaves "FUR".
            m_category = {};
            for (size_t i = 0; i < 3 && i < r.m_tok.size(); ++i) m_category[i] = r.m_tok[i];
            r.Next();
            break;
        case Kw("SCALE"):
            m_scale = r.Triple();
            break;
        case Kw("MAXCOL"):
            r.Next();
            m_nMaxColours = r.I();
            r.Next();
            break;
        case Kw("ROT"):
        case Kw("SOUL"):
            // Steps over the keyword and the one token after it; neither statement's value is
            // kept.
            r.Next();
            r.Next();
            break;
        case Kw("MEMBER"): {
            // A member is the raw rest of its line, not tokens, so its spacing and punctuation
            // survive.
            std::string_view line = r.RestOfLine();
            // Only a carriage return goes: the last character of an LF-only line is text.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // An empty or overlong member is dropped without an error and parsing goes on.
            if (!line.empty() && line.size() <= kMemberMax) m_members.emplace_back(line);
            r.Next();
            break;
        }
        case Kw("LIGHT"):
            // Lights are read only to get past them, as nothing is stored. The order is fixed:
            // colour, then AMB, SPEC and last either DIR or POINT, the first three parts being
            // followed only if present.
            r.Triple();
            if (r.Is(Kw("AMB"))) r.Triple();
            if (r.Is(Kw("SPEC"))) r.Triple();
            if (r.Is(Kw("DIR"))) {
                r.Triple();
            } else if (r.Is(Kw("POINT"))) {
                // Six steps, over the word POINT itself and the five tokens behind it.
                for (int i = 0; i < 6; ++i) r.Next();
            }
            break;
        default: {
            auto it = std::find_if(std::begin(kHeaderFlags), std::end(kHeaderFlags),
                                   [&](const CHeaderFlag& f) { return f.nKeyword == nKeyword; });
            // A word that is no header statement ends the header without being consumed, because
            // it is the name of the first part.
            bHeader = it != std::end(kHeaderFlags);
            if (bHeader) {
                m_nFlags |= it->nFlag;
                r.Next();
            }
        }
        }
    }
    while (r.IsWord() && !r.Is(Kw("ASM"))) {
        // Texts come in downloaded packages: more parts than the bit sets hold are refused.
        if (m_parts.size() >= kAsmMaxParts) {
            r.Error("Too many parts");
            return false;
        }
        // The current count is the place the part will take in m_parts, so the bits ParsePart sets
        // belong to that index.
        std::unique_ptr<AsmPart> pPart = ParsePart(r, *this, m_parts.size());
        if (!pPart) return false;
        m_parts.push_back(std::move(pPart));
    }
    // Written only on success; after an error the caller's value is unchanged.
    if (pnNext) *pnNext = r.m_nPos;
    return true;
}
