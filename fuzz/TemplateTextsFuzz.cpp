// TEMPLATE and POSTURE texts come with the actor packages of other users. Every text must end,
// and what compiles must keep its limits: parts, muscles and entries within their counts, each
// part's muscles inside the list, parents and links naming parts, angles in 0 to 359.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/ports/ActorsPort.h"
#include "fuzz/CompilerFuzzStart.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/TemplateCompile.h"

namespace {

// Aborts instead of using assert, so a broken limit also stops the run in builds that define
// NDEBUG.
void Check(bool bHolds) {
    if (!bHolds) abort();
}

// Takes -1 as "no part"; the sign is tested before the cast, since a negative number cast to
// size_t would turn into a huge index.
bool IsPart(int32_t n, size_t nParts) { return n == -1 || (n >= 0 && size_t(n) < nParts); }

// A text that does not compile is a normal outcome and ends here; the limits are checked only on
// what CompileTemplate accepted. pMode is handed through to it unchanged.
void CompileAsTemplate(const std::string& strText, const CompilerOptionBlock& options,
                       void* pMode) {
    CCompiler c(options);
    CompiledTemplate t;
    if (!CompileTemplate(c, strText.c_str(), t, pMode)) return;
    const size_t nParts = t.arrays.parts.size();
    const size_t nMuscles = t.arrays.muscles.size();
    Check(nParts >= 1 && nParts <= kMaxTemplateParts && nMuscles <= kMaxTemplateMuscles);
    // There is one link more than there are parts, so a template of 3 parts must have 4 links.
    Check(t.links.size() == nParts + 1);
    // Running start of the next part's muscles. Parts with 2, 0 and 3 muscles must start at 0, 2
    // and 2, which leaves nNext at 5. This proves that the ranges follow each other without gap or
    // overlap.
    size_t nNext = 0;
    for (const TemplatePart& part : t.arrays.parts) {
        Check(part.nParent >= 0 ? size_t(part.nParent) < nParts : part.nParent == -1);
        Check(part.nFirstMuscle == int32_t(nNext) && part.nMuscleCount >= 0);
        nNext += size_t(part.nMuscleCount);
        for (int32_t nRest : part.rest) Check(nRest >= 0 && nRest < 360);
    }
    // Muscles left over after the last part would belong to no part.
    Check(nNext == nMuscles);
    for (const TemplateLink& link : t.links)
        Check((link.nFirstChild == -1 || IsPart(link.nFirstChild, nParts)) &&
              (link.nNextSibling == -1 || IsPart(link.nNextSibling, nParts)));
    TemplateTreeText(t);
}

void CompileAsPosture(const std::string& strText) {
    CCompiler c(kUserOptionDefaults);
    CompiledPosture p;
    if (!CompilePosture(c, strText.c_str(), p, nullptr)) return;
    Check(p.joints.size() <= kMaxPostureJoints && p.muscles.size() <= kMaxPostureMuscles);
    for (const PostureJointEntry& joint : p.joints)
        for (int32_t nAngle : joint.angles) Check(nAngle >= 0 && nAngle < 360);
    PostureTreeText(p);
}

// Any PARENT names a small template of two parts.
class CSmallParents : public CNullActorsPort {
public:
    bool TemplateParentArrays(uint32_t, TemplateArrays& out) override {
        // The order in out.parts matters: BODY's parent 0 is the index of HEAD, and its count of 1
        // matches the single entry in out.muscles.
        TemplatePart head, body;
        head.nName = uint16_t(Symbols.Add("HEAD"));
        head.nParent = -1;
        body.nName = uint16_t(Symbols.Add("BODY"));
        body.nParent = 0;
        body.nMuscleCount = 1;
        out.parts = {head, body};
        out.muscles = {{uint16_t(Symbols.Add("BELLY")), 1}};
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The port must be in place before the first compile, because a PARENT in the text is answered
    // through it.
    if (StartCompilerOnce()) InstallActorsPort(std::make_shared<CSmallParents>());
    const std::string strText(reinterpret_cast<const char*>(data), size);  // terminated copy
    CompileAsTemplate(strText, kUserOptionDefaults, nullptr);
    CompileAsTemplate(strText, kUserOptionDefaults, kTemplateAnyFirstPart);
    // Works on a copy, so that the changed option reaches neither the posture pass below nor later
    // inputs.
    CompilerOptionBlock runTime = kUserOptionDefaults;
    runTime[kOptRefresh] = -1;
    CompileAsTemplate(strText, runTime, nullptr);
    CompileAsPosture(strText);
    return 0;
}
