// The TEMPLATE and POSTURE entries.
#include "script/compiler/TemplateCompile.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/text/Format.h"
#include "base/ports/ActorsPort.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Token.h"
#include "script/runtime/AtomTable.h"

namespace {

// Compiles TEMPLATE and POSTURE source text into the plain records of the header, reading one
// token at a time from the shared CCompiler. The number and vector helpers leave the current token
// just after what they read, while NameOrString and PartByName leave it in place, so their callers
// advance. A template is gathered in working arrays, which a parent may fill first, then linked
// into a tree, checked from the origin and only then moved to the output. A posture is a flat
// list, appended line by line. The two Compile functions set the source, clear the error count and
// run the parsing inside CCompiler::Run, and the text functions print the finished records.
bool IsLineEnd(const CCompiler& c) {
    return c.m_nToken == kTokEndOfLine || c.m_nToken == kTokEndOfText;
}

void SkipLineEnds(CCompiler& c) {
    while (c.m_nToken == kTokEndOfLine) c.NextToken();
}

// Compares atoms, not text, and only for name tokens: a quoted "PART" is a string token and does
// not count as the keyword.
bool AtWord(const CCompiler& c, uint32_t nAtom) {
    return c.m_nToken == kTokName && uint32_t(c.m_nTokenValue) == nAtom;
}

// The atom of a name or string token, 0 for any other.
uint32_t NameOrString(const CCompiler& c) {
    if (c.m_nToken == kTokName) return uint32_t(c.m_nTokenValue);
    // Adding the string to the atom table makes a quoted name and a bare one comparable by number.
    // The token is not consumed.
    if (c.m_nToken == kTokString) return Symbols.Add(c.m_pszTokenText);
    return 0;
}

// The number at the current token after its signs; moves past it and an optional comma.
double NumberHere(CCompiler& c) {
    // Signs accumulate, so - - 5 reads as 5. The number itself stays the current token, which lets
    // PositiveHere quote it in its message before PastNumber steps over it.
    double dSign = 1;
    while (c.m_nToken == '+' || c.m_nToken == '-') {
        if (c.m_nToken == '-') dSign = -dSign;
        c.NextToken();
    }
    double dValue = 0;
    if (c.m_nToken == kTokInt)
        dValue = double(c.m_nTokenValue);
    else if (c.m_nToken == kTokReal)
        dValue = c.m_dToken;
    else
        c.Message(kMsgFatal, "Expected numeric value for REAL, got: %s", c.TokenText().c_str());
    return dSign * dValue;
}

void PastNumber(CCompiler& c) {
    c.NextToken();
    // One comma at most is taken, so "1, 2, 3" and "1 2 3" read alike, and a comma after the last
    // number of a list is accepted too.
    if (c.m_nToken == ',') c.NextToken();
}

float RealHere(CCompiler& c) {
    double dValue = NumberHere(c);
    PastNumber(c);
    return float(dValue);
}

// Sizes and scale factors: below 0.001 reported and taken as 1.
float PositiveHere(CCompiler& c) {
    double dValue = NumberHere(c);
    // Negative values fall under this test as well, so -5 is reported and becomes 1. Parsing goes
    // on with a size or factor that is never zero or negative.
    if (dValue < 0.001) {
        c.Message(kMsgError, "Number to small, got: %s", c.TokenText().c_str());
        dValue = 1;
    }
    PastNumber(c);
    return float(dValue);
}

int32_t IntHere(CCompiler& c) {
    // Unlike NumberHere, the sign is only remembered here. An integer is negated as uint32_t,
    // where wrapping is defined even for the lowest value, and a real gets its sign before
    // IntFromReal converts it.
    bool bNegative = false;
    while (c.m_nToken == '+' || c.m_nToken == '-') {
        if (c.m_nToken == '-') bNegative = !bNegative;
        c.NextToken();
    }
    int32_t nValue = 0;
    if (c.m_nToken == kTokInt)
        nValue = bNegative ? int32_t(0u - uint32_t(c.m_nTokenValue)) : c.m_nTokenValue;
    else if (c.m_nToken == kTokReal)
        nValue = c.IntFromReal(bNegative ? -c.m_dToken : c.m_dToken);
    else
        c.Message(kMsgFatal, "Expected numeric value for INT, got: %s", c.TokenText().c_str());
    PastNumber(c);
    return nValue;
}

// Brings an angle into 0..359. The % operator keeps the sign of its left side, so -90 gives -90
// and needs the added 360 to become 270; 360 gives 0 and 725 gives 5.
int32_t Degrees(int32_t nAngle) {
    int32_t n = nAngle % 360;
    return n < 0 ? n + 360 : n;
}

TemplateVec PositiveVec(CCompiler& c) {
    TemplateVec v;
    for (float& f : v) f = PositiveHere(c);
    return v;
}

TemplateVec RealVec(CCompiler& c) {
    TemplateVec v;
    for (float& f : v) f = RealHere(c);
    return v;
}

// Keyword atoms, looked up once when the object is built, so that the parsers test keywords with
// integer compares. Each template parser and each posture run builds its own set.
struct CWords {
    uint32_t nTemplate = Symbols.Add("TEMPLATE"), nPosture = Symbols.Add("POSTURE"),
             nParent = Symbols.Add("PARENT"), nScale = Symbols.Add("SCALE"),
             nPart = Symbols.Add("PART"), nJoint = Symbols.Add("JOINT"), nDim = Symbols.Add("DIM"),
             nOrigin = Symbols.Add("ORIGIN"), nNonBBox = Symbols.Add("NONBBOX"),
             nHeadPart = Symbols.Add("HEADPART"), nMuscle = Symbols.Add("MUSCLE"),
             nFrom = Symbols.Add("FROM"), nAxes = Symbols.Add("AXES"),
             nRange = Symbols.Add("RANGE"), nTo = Symbols.Add("TO"), nInit = Symbols.Add("Init"),
             nHead = Symbols.Add("HEAD"), nX = Symbols.Add("X"), nY = Symbols.Add("Y"),
             nZ = Symbols.Add("Z");
};

// A vector: (0, 0, 0) at a line end, else signs and three numbers or X, Y or Z.
TemplateVec VectorHere(CCompiler& c, const CWords& w) {
    // The line end is left unread, so several vectors read in a row at a line end all come out as
    // zero.
    if (IsLineEnd(c)) return {0, 0, 0};
    float fSign = 1;
    // Only minus signs are taken here. A plus falls through to the number path, so +1 is accepted
    // but +X ends in the numeric error.
    while (c.m_nToken == '-') {
        fSign = -fSign;
        c.NextToken();
    }
    if (c.m_nToken == kTokName) {
        auto nAtom = uint32_t(c.m_nTokenValue);
        TemplateVec v{0, 0, 0};
        if (nAtom == w.nX)
            v[0] = fSign;
        else if (nAtom == w.nY)
            v[1] = fSign;
        else if (nAtom == w.nZ)
            v[2] = fSign;
        else
            c.Message(kMsgFatal, "Bad VECTOR '%s'", c.TokenText().c_str());
        // The optional comma is skipped after an axis letter too, so "X, -Y, Z" reads as three
        // vectors in successive calls.
        PastNumber(c);
        return v;
    }
    TemplateVec v = RealVec(c);
    // The loop above took only the signs before the first number, so they belong to the first
    // component alone: -1, 2, 3 is read as 1, 2, 3 and becomes (-1, 2, 3). Signs of the other two
    // are handled by NumberHere.
    v[0] *= fSign;
    return v;
}

// Scales the vector to length 1: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). A vector
// without a usable direction is reported and replaced by the fallback, so the joint still gets a
// unit axis.
void Normalise(CCompiler& c, TemplateVec& v, const TemplateVec& fallback, const char* pszMessage) {
    // Squares are summed in double because the square of a large float could overflow float.
    double dLength = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // Written as a negated comparison so that a NaN length also takes the fallback; dividing by
    // zero, NaN or infinity would spoil the axis.
    if (!(dLength > 0) || !std::isfinite(dLength)) {
        c.Message(kMsgError, "%s", pszMessage);
        v = fallback;
        return;
    }
    for (float& f : v) f = float(f / dLength);
}

// Parser for one template. Parts are only ever appended to m_a, never removed or reordered, so the
// part indexes held in nParent, including inherited ones, stay valid throughout.
class CTemplateParser {
public:
    CTemplateParser(CCompiler& c, CompiledTemplate& out, bool bAnyFirstPart)
        : m_c(c), m_out(out), m_bAnyFirstPart(bAnyFirstPart) {}

    void Run(void* pEditor, bool bEditor) {
        CCompiler& c = m_c;
        // Clearing first means a compilation that stops midway leaves nothing from an earlier use
        // of the record. The arrays stay empty until all checks have passed.
        m_out = {};
        c.NextToken();
        // With this option at -1 the TEMPLATE keyword and name are not read: the text starts
        // directly with PARENT, PART or JOINT, and nName stays 0.
        if (c.m_aOptions[kOptRefresh] != -1) {
            SkipLineEnds(c);
            if (!AtWord(c, m_w.nTemplate)) c.Message(kMsgFatal, "Missing keyword TEMPLATE");
            c.NextToken();
            m_out.nName = NameOrString(c);
            if (!m_out.nName) c.Message(kMsgFatal, "Missing or bad template name");
            c.m_nName = m_out.nName;
            c.NextToken();
        }
        SkipLineEnds(c);
        // PARENT is looked for once, before the loop, so it cannot follow a PART or JOINT.
        if (AtWord(c, m_w.nParent)) Parent();
        // PART and JOINT entries may be mixed in any order, except that a joint can name only
        // parts that are inherited or already read.
        for (;;) {
            SkipLineEnds(c);
            if (AtWord(c, m_w.nPart))
                Part();
            else if (AtWord(c, m_w.nJoint))
                Joint();
            else
                break;
        }
        // The loop stops at the first token that starts neither entry. Only the end of the text is
        // acceptable there, so a clause out of its order inside a PART also ends up here.
        if (c.m_nToken != kTokEndOfText)
            c.Message(kMsgFatal, "Syntax error: %s", c.TokenText().c_str());
        // Inherited parts count, so a template consisting of just a PARENT line can pass.
        if (m_a.parts.empty()) c.Message(kMsgFatal, "Missing PART/JOINT");
        // The links and the check both work on m_a and must come before the move, which leaves m_a
        // unusable; the part count below is therefore taken from m_out.
        m_out.links = TemplateChildLinks(m_a.parts);
        CheckReachable();
        m_out.arrays = std::move(m_a);
        m_out.nParent = m_nParent;
        if (bEditor) {
            char szLine[64];
            BufPrintFL(szLine, sizeof szLine, "OK (SR: %u, P/J: %d)", c.m_nPos,
                       int(m_out.arrays.parts.size()));
            SendCompilerStatistics(pEditor, szLine);
        }
    }

private:
    void Parent() {
        CCompiler& c = m_c;
        c.NextToken();
        m_nParent = NameOrString(c);
        if (!m_nParent) c.Message(kMsgFatal, "Missing template name after PARENT");
        std::string strName = GetAtomText(m_nParent);
        // The parent's parts and muscles go into the working arrays, where later PART, MUSCLE and
        // JOINT entries change or extend them.
        if (!ActorsPort()->TemplateParentArrays(m_nParent, m_a))
            c.ReportInvalidParentTemplate(strName.c_str());
        // A parent from outside may break the limits; it is refused rather than truncated.
        if (m_a.parts.size() > kMaxTemplateParts)
            c.Message(kMsgFatal, "Too many PART declarations");
        if (m_a.muscles.size() > kMaxTemplateMuscles)
            c.Message(kMsgFatal, "Too many MUSCLE declarations for template");
        c.NextToken();
        SkipLineEnds(c);
        // Applied before any PART of this template is read, so only inherited geometry is scaled.
        // A part added or resized later keeps its sizes as written.
        if (AtWord(c, m_w.nScale)) {
            c.NextToken();
            ScaleTemplateArrays(m_a, PositiveVec(c));
        }
    }

    int32_t FindPart(uint32_t nAtom) const {
        for (size_t i = 0; i < m_a.parts.size(); ++i)
            if (m_a.parts[i].nName == nAtom) return int32_t(i);
        return -1;
    }

    // A part named by FROM or TO: its index, -1 for ORIGIN where allowed.
    int32_t PartByName(const char* pszMissing, bool bOrigin) {
        CCompiler& c = m_c;
        uint32_t nAtom = NameOrString(c);
        if (!nAtom) c.Message(kMsgFatal, "%s", pszMissing);
        // ORIGIN is tested before the part names, so after FROM it means the origin even if a part
        // has that name. After TO it is looked up like any other part name.
        if (bOrigin && nAtom == m_w.nOrigin) return kJointOrigin;
        int32_t nPart = FindPart(nAtom);
        if (nPart < 0) {
            std::string strName = GetAtomText(nAtom);
            std::vector<std::string> names;
            // The views point into these strings, so the list must be complete before the views
            // are made and must outlive the report.
            for (const TemplatePart& part : m_a.parts) names.emplace_back(GetAtomText(part.nName));
            std::vector<std::string_view> views(names.begin(), names.end());
            c.ReportUnknownPart(strName.c_str(), views);
        }
        return nPart;
    }

    // Declares a new part or reopens one with the same name, for instance an inherited one. DIM,
    // ORIGIN, NONBBOX, HEADPART and MUSCLE are optional but must come in that order; a reopened
    // part keeps its size, centre and muscles where these clauses are left out.
    void Part() {
        CCompiler& c = m_c;
        c.NextToken();
        if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing or bad PART name");
        auto nAtom = uint32_t(c.m_nTokenValue);
        int32_t nPart = FindPart(nAtom);
        bool bNew = nPart < 0;
        if (bNew) {
            if (m_a.parts.size() >= kMaxTemplateParts)
                c.Message(kMsgFatal, "Too many PART declarations");
            // The HEAD rule concerns only the very first part of a template without a parent.
            if (!m_nParent && m_a.parts.empty() && nAtom != m_w.nHead && !m_bAnyFirstPart)
                c.Message(kMsgFatal, "Expected HEAD as first PART");
            TemplatePart part;
            part.nName = uint16_t(nAtom);
            part.size = {10, 10, 10};
            part.centre = {5, 5, 5};
            // A new part is last in part order, so its empty muscle group starts at the end of the
            // muscle array.
            part.nFirstMuscle = int32_t(m_a.muscles.size());
            m_a.parts.push_back(part);
            nPart = int32_t(m_a.parts.size() - 1);
        }
        c.NextToken();
        SkipLineEnds(c);
        if (AtWord(c, m_w.nDim)) {
            c.NextToken();
            TemplatePart& part = m_a.parts[size_t(nPart)];
            part.size = PositiveVec(c);
            // DIM also resets the centre to the middle: DIM 4, 6, 8 gives (2, 3, 4). ORIGIN is
            // read afterwards so that it can override this; reopening a part with DIM alone drops
            // its earlier centre.
            for (int i = 0; i < 3; ++i) part.centre[i] = part.size[i] / 2;
            SkipLineEnds(c);
        }
        if (AtWord(c, m_w.nOrigin)) {
            c.NextToken();
            m_a.parts[size_t(nPart)].centre = RealVec(c);
        }
        SkipLineEnds(c);
        // Both flags are written for each PART entry, so reopening an inherited part without these
        // words sets its flags to 0.
        m_a.parts[size_t(nPart)].nNonBBox = Flag(m_w.nNonBBox);
        m_a.parts[size_t(nPart)].nHeadPart = Flag(m_w.nHeadPart);
        while (AtWord(c, m_w.nMuscle)) {
            Muscle(size_t(nPart));
            SkipLineEnds(c);
        }
    }

    // Returns 1 and steps over the word if it is there, else 0. Line ends are skipped either way,
    // so the next clause may stand on its own line.
    int32_t Flag(uint32_t nWord) {
        int32_t nSet = 0;
        if (AtWord(m_c, nWord)) {
            nSet = 1;
            m_c.NextToken();
        }
        SkipLineEnds(m_c);
        return nSet;
    }

    // Sets a muscle of one part, keeping the shared array grouped: part i owns nMuscleCount
    // entries from nFirstMuscle on. A missing value means 0.
    void Muscle(size_t nPart) {
        CCompiler& c = m_c;
        if (m_a.muscles.size() >= kMaxTemplateMuscles)
            c.Message(kMsgFatal, "Too many MUSCLE declarations for template");
        c.NextToken();
        if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing or bad MUSCLE name");
        auto nAtom = uint16_t(c.m_nTokenValue);
        c.NextToken();
        float fValue = IsLineEnd(c) ? 0.0f : RealHere(c);
        TemplatePart& part = m_a.parts[nPart];
        auto first = m_a.muscles.begin() + part.nFirstMuscle;
        // Only this part's own group is searched, so two parts may have muscles of the same name.
        // A repeat within the part replaces the value and leaves the positions alone.
        for (auto it = first; it != first + part.nMuscleCount; ++it) {
            if (it->nName == nAtom) {
                it->fValue = fValue;
                return;
            }
        }
        // The new muscle goes at the end of its group, so the groups of later parts shift by one.
        // With groups 0+2 and 2+1, adding to the first inserts at index 2 and gives 0+3 and 3+1.
        // The insertion may invalidate the iterators, which are not used again.
        m_a.muscles.insert(first + part.nMuscleCount, {nAtom, fValue});
        ++part.nMuscleCount;
        for (size_t i = nPart + 1; i < m_a.parts.size(); ++i) ++m_a.parts[i].nFirstMuscle;
    }

    // Reads a joint and stores it in the part named by TO, the child, so a part has one joint at
    // most and a later JOINT to the same part replaces the earlier one.
    void Joint() {
        CCompiler& c = m_c;
        c.NextToken();
        if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing or bad JOINT name");
        auto nJoint = uint16_t(c.m_nTokenValue);
        c.NextToken();
        SkipLineEnds(c);
        if (!AtWord(c, m_w.nFrom)) c.Message(kMsgFatal, "Missing FROM in JOINT");
        c.NextToken();
        int32_t nParent = PartByName("Missing name after FROM", true);
        c.NextToken();
        TemplateVec from = VectorHere(c, m_w);
        SkipLineEnds(c);
        // A scratch record supplies the defaults: unit axes along X, Y and Z, and zero ranges and
        // rest angles. Omitted clauses thus reset an inherited joint to these defaults instead of
        // keeping its old values.
        TemplatePart joint;
        if (AtWord(c, m_w.nAxes)) {
            c.NextToken();
            joint.flex = VectorHere(c, m_w);
            joint.twist = VectorHere(c, m_w);
            joint.pivot = VectorHere(c, m_w);
            Normalise(c, joint.flex, {1, 0, 0}, "Zero vector for Flex axis");
            Normalise(c, joint.twist, {0, 1, 0}, "Zero vector for Twist axis");
            Normalise(c, joint.pivot, {0, 0, 1}, "Zero vector for Pivot axis");
            SkipLineEnds(c);
        }
        if (AtWord(c, m_w.nRange)) {
            c.NextToken();
            for (size_t i = 0; i < 6; i += 2) {
                joint.range[i] = IntHere(c);
                joint.range[i + 1] = IntHere(c);
                // A maximum of 360 is stored as 0 unless the minimum is 0: 270, 360 becomes 270,
                // 0, while 0, 360 stays as it is and remains distinct from 0, 0. Range values are
                // otherwise stored as written, not passed through Degrees.
                if (joint.range[i + 1] == 360 && joint.range[i] != 0) joint.range[i + 1] = 0;
            }
            SkipLineEnds(c);
        }
        if (!AtWord(c, m_w.nTo)) c.Message(kMsgFatal, "Missing TO in JOINT");
        c.NextToken();
        int32_t nPart = PartByName("Missing name after TO", false);
        c.NextToken();
        TemplateVec to = VectorHere(c, m_w);
        SkipLineEnds(c);
        if (AtWord(c, m_w.nInit)) {
            c.NextToken();
            for (int32_t& nRest : joint.rest) nRest = Degrees(IntHere(c));
        }
        // Only the joint fields are copied; the part's name, size, centre, flags and muscles are
        // left as they were.
        TemplatePart& part = m_a.parts[size_t(nPart)];
        part.nJoint = nJoint;
        part.nParent = nParent;
        part.from = from;
        part.to = to;
        part.flex = joint.flex;
        part.twist = joint.twist;
        part.pivot = joint.pivot;
        part.range = joint.range;
        part.rest = joint.rest;
        SkipLineEnds(c);
    }

    // Every part hangs on the origin exactly once.
    void CheckReachable() {
        const std::vector<TemplateLink>& links = m_out.links;
        // Walks the tree from the origin with an explicit stack, counting visits per part. Parts
        // jointed only to each other in a ring are never reached, keep a count of 0 and are
        // reported just like parts without a joint.
        std::vector<uint32_t> visits(m_a.parts.size(), 0);
        std::vector<int32_t> stack;
        // Links are indexed by part number plus one, entry 0 being the origin, whereas the stack
        // and the visit counts use plain part numbers.
        for (int32_t n = links[0].nFirstChild; n >= 0; n = links[size_t(n) + 1].nNextSibling)
            stack.push_back(n);
        while (!stack.empty()) {
            int32_t n = stack.back();
            stack.pop_back();
            if (++visits[size_t(n)] > 1) break;
            for (int32_t k = links[size_t(n) + 1].nFirstChild; k >= 0;
                 k = links[size_t(k) + 1].nNextSibling)
                stack.push_back(k);
        }
        for (size_t i = 0; i < visits.size(); ++i) {
            const char* pszName = GetAtomText(m_a.parts[i].nName);
            if (visits[i] == 0) m_c.Message(kMsgFatal, "PART '%s' not jointed to ORIGIN", pszName);
            if (visits[i] > 1) m_c.Message(kMsgFatal, "More than one TO for PART '%s'", pszName);
        }
    }

    CCompiler& m_c;
    CompiledTemplate& m_out;
    bool m_bAnyFirstPart;
    CWords m_w;
    // Working copy, handed to m_out only after the checks.
    TemplateArrays m_a;
    // Parent atom; 0 means no PARENT line, which brings the HEAD rule into force.
    uint32_t m_nParent = 0;
};

// Reads the required POSTURE header, then one entry per line. Entries are appended as they come,
// without looking for duplicates.
void PostureEntry(CCompiler& c, CompiledPosture& out, void* pEditor) {
    CWords w;
    out = {};
    c.NextToken();
    SkipLineEnds(c);
    if (!AtWord(c, w.nPosture)) c.Message(kMsgFatal, "Missing keyword POSTURE");
    c.NextToken();
    out.nName = NameOrString(c);
    if (!out.nName) c.Message(kMsgFatal, "Missing or bad posture name");
    c.m_nName = out.nName;
    c.NextToken();
    SkipLineEnds(c);
    uint32_t nZeroJoints = 0;
    while (c.m_nToken != kTokEndOfText) {
        // The first token tells the two kinds apart: a name starts a muscle (name, value, optional
        // part), and anything else must start a joint (three angles, then the name).
        if (c.m_nToken == kTokName) {
            if (out.muscles.size() >= kMaxPostureMuscles)
                c.Message(kMsgFatal, "Too many MUSCLE declarations");
            PostureMuscleEntry muscle;
            muscle.nMuscle = uint32_t(c.m_nTokenValue);
            c.NextToken();
            muscle.fValue = RealHere(c);
            // The part defaults to HEAD. NameOrString gives 0 at a line end, so the token is
            // consumed only when a part was named.
            muscle.nPart = w.nHead;
            if (uint32_t nPart = NameOrString(c)) {
                muscle.nPart = nPart;
                c.NextToken();
            }
            out.muscles.push_back(muscle);
        } else {
            if (out.joints.size() >= kMaxPostureJoints)
                c.Message(kMsgFatal, "Too many JOINT declarations");
            PostureJointEntry joint;
            for (int32_t& nAngle : joint.angles) nAngle = Degrees(IntHere(c));
            if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing JOINT name");
            joint.nJoint = uint32_t(c.m_nTokenValue);
            c.NextToken();
            // Counted for the statistics only; the joint is stored all the same. The angles are
            // already reduced, so 360, 0, -360 counts as zero too.
            if (joint.angles == std::array<int32_t, 3>{0, 0, 0}) ++nZeroJoints;
            out.joints.push_back(joint);
        }
        // An entry has to fill its line: anything left over is an error, not the start of another
        // entry.
        if (!IsLineEnd(c)) c.Message(kMsgFatal, "Syntax error: %s", c.TokenText().c_str());
        SkipLineEnds(c);
    }
    // All bits set is the value of kTemplateNoEditor, so neither that nor null is sent statistics.
    if (pEditor && reinterpret_cast<uintptr_t>(pEditor) != UINTPTR_MAX) {
        auto nJoints = uint32_t(out.joints.size());
        auto nMuscles = uint32_t(out.muscles.size());
        char szLine[96];
        BufPrintFL(szLine, sizeof szLine, "OK (SR: %u, DS: %u, J: %u, NJ: %u, M: %u)", c.m_nPos,
                   16 * nJoints + 12 * nMuscles, nJoints, nZeroJoints, nMuscles);
        SendCompilerStatistics(pEditor, szLine);
    }
}

}  // namespace

// Works per axis and in place, so repeated calls multiply up. Joint axes, angles and muscle values
// are left alone.
void ScaleTemplateArrays(TemplateArrays& arrays, const TemplateVec& scale) {
    for (TemplatePart& part : arrays.parts) {
        for (int i = 0; i < 3; ++i) {
            part.size[i] *= scale[i];
            part.centre[i] *= scale[i];
            part.from[i] *= scale[i];
            part.to[i] *= scale[i];
        }
    }
}

// Scans all parts once for each possible parent, which yields ascending siblings without sorting.
// If part 0 hangs on the origin and parts 1 and 2 on part 0, entry 0 gets first child 0, entry 1
// first child 1 and entry 2 next sibling 2. Parts marked kJointNone match no parent and stay
// unlinked.
std::vector<TemplateLink> TemplateChildLinks(const std::vector<TemplatePart>& parts) {
    std::vector<TemplateLink> links(parts.size() + 1);
    // The size is cast to signed because the count starts at -1; compared as unsigned, -1 would be
    // huge and the loop would not run at all.
    for (int32_t nNode = kJointOrigin; nNode < int32_t(parts.size()); ++nNode) {
        int32_t nPrev = -1;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].nParent != nNode) continue;
            if (nPrev < 0)
                links[size_t(nNode + 1)].nFirstChild = int32_t(i);
            else
                links[size_t(nPrev) + 1].nNextSibling = int32_t(i);
            nPrev = int32_t(i);
        }
    }
    return links;
}

int CompileTemplate(CCompiler& c, const char* pszText, CompiledTemplate& out, void* pEditor) {
    // The special pointer values are sorted out here, before anything could use them as a real
    // editor; null also means no statistics.
    bool bAnyFirstPart = pEditor == kTemplateAnyFirstPart;
    bool bEditor = pEditor && pEditor != kTemplateNoEditor && !bAnyFirstPart;
    return c.Run([&] {
        c.SetSource(pszText);
        c.m_nErrors = 0;
        c.PrepareEntry(kSourceTemplate);
        CTemplateParser(c, out, bAnyFirstPart).Run(pEditor, bEditor);
    })
               ? 1
               : 0;
}

// Passes pEditor on unfiltered, as PostureEntry makes its own test for null and the no-editor
// value.
int CompilePosture(CCompiler& c, const char* pszText, CompiledPosture& out, void* pEditor) {
    return c.Run([&] {
        c.SetSource(pszText);
        c.m_nErrors = 0;
        c.PrepareEntry(kSourcePosture);
        PostureEntry(c, out, pEditor);
    })
               ? 1
               : 0;
}

namespace {

// The attribute lets the compiler check the arguments against the format. One call yields at most
// 255 characters; vsnprintf cuts longer text and still terminates it.
__attribute__((format(printf, 1, 2))) std::string StrPrintF(const char* pszFormat, ...) {
    char szBuf[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szBuf, sizeof szBuf, pszFormat, args);
    va_end(args);
    return szBuf;
}

// Starts with a space, so vectors can be chained on a line without separators.
void AppendVec(std::string& s, const char* pszLabel, const TemplateVec& v) {
    s += StrPrintF(" %s(%g, %g, %g)", pszLabel, double(v[0]), double(v[1]), double(v[2]));
}

}  // namespace

std::string TemplateTreeText(const CompiledTemplate& t) {
    std::string s = StrPrintF("TEMPLATE %s", t.nName ? GetAtomText(t.nName) : "");
    if (t.nParent) s += StrPrintF(" PARENT %s", GetAtomText(t.nParent));
    s += "\n";
    const std::vector<TemplatePart>& parts = t.arrays.parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TemplatePart& p = parts[i];
        s += StrPrintF("PART %zu %s", i, GetAtomText(p.nName));
        AppendVec(s, "DIM", p.size);
        AppendVec(s, "ORIGIN", p.centre);
        s += StrPrintF(" NONBBOX %d HEADPART %d MUSCLES %d+%d\n", p.nNonBBox, p.nHeadPart,
                       p.nFirstMuscle, p.nMuscleCount);
        s += StrPrintF("  JOINT %s PARENT %d", p.nJoint ? GetAtomText(p.nJoint) : "", p.nParent);
        AppendVec(s, "FROM", p.from);
        AppendVec(s, "TO", p.to);
        // This space and the one AppendVec puts first make up the two-space indent.
        s += "\n ";
        AppendVec(s, "FLEX", p.flex);
        AppendVec(s, "TWIST", p.twist);
        AppendVec(s, "PIVOT", p.pivot);
        s += StrPrintF("\n  RANGE %d %d %d %d %d %d INIT %d %d %d\n", p.range[0], p.range[1],
                       p.range[2], p.range[3], p.range[4], p.range[5], p.rest[0], p.rest[1],
                       p.rest[2]);
    }
    for (size_t i = 0; i < t.arrays.muscles.size(); ++i)
        s += StrPrintF("MUSCLE %zu %s %g\n", i, GetAtomText(t.arrays.muscles[i].nName),
                       double(t.arrays.muscles[i].fValue));
    // Entry i belongs to part i - 1, but the printed first and next values are part numbers as in
    // the PART lines, with -1 for none.
    for (size_t i = 0; i < t.links.size(); ++i)
        s += StrPrintF("LINK %s first %d next %d\n",
                       i == 0 ? "ORIGIN" : GetAtomText(parts[i - 1].nName), t.links[i].nFirstChild,
                       t.links[i].nNextSibling);
    return s;
}

// Joints are printed before muscles, so source lines that mixed the two appear regrouped, each
// kind in its own order.
std::string PostureTreeText(const CompiledPosture& p) {
    std::string s = StrPrintF("POSTURE %s\n", p.nName ? GetAtomText(p.nName) : "");
    for (const PostureJointEntry& j : p.joints)
        s += StrPrintF("JOINT %s %d %d %d\n", GetAtomText(j.nJoint), j.angles[0], j.angles[1],
                       j.angles[2]);
    for (const PostureMuscleEntry& m : p.muscles)
        s += StrPrintF("MUSCLE %s %g %s\n", GetAtomText(m.nMuscle), double(m.fValue),
                       GetAtomText(m.nPart));
    return s;
}
