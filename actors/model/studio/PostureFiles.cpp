/*
 * Turns the pose held by the face controls or an actor's joints into a POSTURE text, and puts such
 * a text back on an actor. Loading runs from LoadEditorFile through ApplyEditorText, which
 * compiles the text before it touches the actor. Saving takes a finished text from either builder,
 * finds the showcase folder for the editor kind, writes the ".post" file and then, if asked,
 * renders a thumbnail beside it. The face text comes from the shared face control fields, so those
 * must hold the current pose when it is built.
 */
#include "actors/model/studio/PostureFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <span>
#include <vector>

#include "actors/model/FaceControls.h"
#include "actors/model/Template.h"
#include "actors/model/studio/FaceControlTable.h"
#include "actors/model/studio/PoseSetters.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/files/StreamCopy.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "base/world/SceneItems.h"
#include "platform/files/File.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/shell/UISysfuncs.h"

namespace {

constexpr int32_t kMsgNoShowcaseFolder = 1144;

// One formatted line, however long (a long name is never cut off its line end).
__attribute__((format(printf, 1, 2))) std::string Line(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    // The measuring pass uses up args, so the second pass needs its own copy of the list.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    // One byte more than measured makes room for the terminator, which the later resize drops
    // again. A formatting error (n below 0) ends as an empty string.
    std::string s(size_t(std::max(n, 0)) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), pszFormat, again);
    va_end(again);
    s.resize(size_t(std::max(n, 0)));
    return s;
}

// The POSTURE line's quoted name cannot hold a quotation mark or a line end: a saved file would
// not load again. They become "_", as in file names.
std::string QuotableName(std::string strName) {
    // The unsigned cast matters: as a signed char, an accented letter above 0x7F would be
    // negative, pass the test below 0x20 and turn into "_".
    for (char& ch : strName)
        if (ch == '"' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
    return strName;
}

// Takes off one turn at most: 370 becomes 10, 359 stays, 725 becomes 365, and negative angles pass
// unchanged.
int32_t Below360(int32_t nAngle) { return nAngle > 359 ? nAngle - 360 : nAngle; }

// The pointer is borrowed from the actor's templates; it is null when the actor has no templates
// or no current one.
const CTemplate* CurrentTemplate(CActor* pActor) {
    const CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    return pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
}

}  // namespace

std::string FaceFileText(const std::string& strName) {
    const auto& f = FaceControlFields();
    // Fields 0 to 2 feed the "_l" lines and 3 to 5 the "_r" lines, with fields 2 and 5 going to
    // the "_eyel" lines. The int casts drop fractions, so 12.9 is written as 12; the later rows
    // keep two decimals.
    std::string s = Line("POSTURE \"%s\"\r\n", QuotableName(strName).c_str());
    s += Line("%d %d %d %s\r\n", int(f[0].m_fValue), int(f[1].m_fValue), 0, "_eye_l");
    s += Line("%d %d %d %s\r\n", int(f[3].m_fValue), int(f[4].m_fValue), 0, "_eye_r");
    s += Line("%d %d %d %s\r\n", int(f[2].m_fValue), 0, 0, "_eyel_l");
    s += Line("%d %d %d %s\r\n", int(f[5].m_fValue), 0, 0, "_eyel_r");
    for (size_t i = kFaceFirstMuscleRow; i < kFaceControls.size(); ++i)
        if (f[i].m_nIndex >= 0)
            s += Line("\t%s %.2f\r\n", kFaceControls[i].m_pszName, double(f[i].m_fValue));
    return s;
}

std::string PostureFileText(CActor* pActor, const std::string& strName) {
    std::string s = Line("POSTURE \"%s\"\r\n", QuotableName(strName).c_str());
    const CTemplate* pTemplate = pActor ? CurrentTemplate(pActor) : nullptr;
    if (!pTemplate) return s;
    CActorJoints joints = ActorsPort()->ActorJoints(pActor);
    const std::vector<TemplatePart>& parts = pTemplate->Arrays().parts;
    // Joints and template parts are paired by index, so the loop ends with the shorter list. A
    // part without a joint atom, or whose atom has no text, gives no line.
    for (size_t j = 0; j < joints.size() && j < parts.size(); ++j) {
        const char* pszJoint = parts[j].nJoint ? GetAtomText(parts[j].nJoint) : nullptr;
        if (!pszJoint) continue;
        const std::array<int32_t, 3>& a = joints[j].m_angles;
        s += Line("%d %d %d %s\r\n", Below360(a[0]), Below360(a[1]), Below360(a[2]), pszJoint);
    }
    return s;
}

std::string EditorFileBaseName(const std::string& strPath) {
    // The folder is cut off before the dot is sought, so a dot in a folder name does no harm.
    // "C:\a.b\wave.old.post" gives "wave.old", as only the last extension goes.
    const size_t nSlash = strPath.find_last_of("\\/");
    std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    const size_t nDot = strName.find_last_of('.');
    if (nDot != std::string::npos) strName.resize(nDot);
    return strName;
}

bool LoadEditorFile(EEditorKind kind, CActor* pActor, const std::string& strPath,
                    std::string& strName) {
    // Set before the file is opened, so the caller gets the name even when the load fails.
    strName = EditorFileBaseName(strPath);
    std::string strText(kPostureFileMax, '\0');
    platform::File file;
    if (!file.Open(HostPathOf(strPath.c_str()).string(),
                   platform::File::modeRead | platform::File::shareDenyWrite))
        return false;
    try {
        // Shrinks the buffer to the bytes really read; a longer file is cut at kPostureFileMax and
        // compiled as it then stands.
        strText.resize(file.Read(strText.data(), strText.size()));
    } catch (const platform::FileException&) {
        return false;
    }
    return ApplyEditorText(kind, pActor, strText);
}

bool ApplyEditorText(EEditorKind kind, CActor* pActor, const std::string& strText) {
    if (kind == EEditorKind::Face && !strText.empty() &&
        std::isdigit(static_cast<unsigned char>(strText[0])))
        return false;
    CompiledPosture compiled;
    CCompiler c(CompilerUserOptions);
    // Compiling comes before any change to the actor, which is what keeps the actor as it was when
    // the text is bad.
    if (!CompilePosture(c, strText.c_str(), compiled, nullptr)) return false;
    if (!pActor) return false;
    Posture local;
    local.Fill(compiled);
    ApplyPosture(pActor, local);
    ActorsPort()->ActorFlagUpdate(pActor);
    ActorsPort()->ActorUpdateParts(pActor, false, false);
    // The face fields are read back last, once the actor carries the new pose, so that they match
    // it.
    if (kind == EEditorKind::Face) FaceControlsReadActor(pActor);
    return true;
}

bool EditorNameUsable(const std::string& strName) {
    // Made valid, a name keeps its length: only dots and blanks would name no file of its own.
    return strName.find_first_not_of(". ") != std::string::npos;
}

EEditorSave SaveEditorFile(EEditorKind kind, CActor* pActor, const std::string& strName,
                           const std::string& strText, bool bThumb, const CEditorView& view) {
    const char* pszFolder = kind == EEditorKind::Face ? "Expressions\\" : "Postures\\";
    const int32_t nType = StrArrayFind(ShowcaseTypePaths(), pszFolder, true);
    // A negative index means the folder is not in the showcase list; it must be ruled out before
    // the index is used on ShowcaseTypeNames below.
    if (nType < 0) {
        ToolkitPort()->ProblemDlg(kMsgNoShowcaseFolder, nullptr, nullptr, nullptr, nullptr);
        return EEditorSave::NoFolder;
    }
    SpacesPort()->OpenShowcase(ShowcaseTypeNames()[size_t(nType)], false, nType, std::nullopt);
    std::string strFolder = SpacesPort()->ShowcaseFolder(false, nType);
    if (strFolder.empty()) {
        ToolkitPort()->ProblemDlg(kMsgNoShowcaseFolder, nullptr, nullptr, nullptr, nullptr);
        return EEditorSave::NoFolder;
    }
    // BadName is returned without a message here, unlike the folder and file failures, so telling
    // the user is left to the caller.
    if (!EditorNameUsable(strName)) return EEditorSave::BadName;
    std::string strFile = strName;
    MakeValidFileName(strFile.data());
    const std::filesystem::path folder = HostPathOf(strFolder.c_str());
    const std::string strPath = (folder / (strFile + ".post")).string();
    platform::File file;
    platform::FileException error;
    if (!file.Open(
            strPath,
            platform::File::modeCreate | platform::File::modeWrite | platform::File::shareExclusive,
            &error)) {
        FileErrorBox(&error, strPath.c_str());
        return EEditorSave::FileError;
    }
    try {
        file.Write(strText.data(), strText.size());
        // Closed inside the try, so an error that appears only on closing is reported too, and
        // before the thumbnail is begun.
        file.Close();
    } catch (const platform::FileException& e) {
        FileErrorBox(&e, strPath.c_str());
        return EEditorSave::FileError;
    }
    if (bThumb && pActor) {
        const std::string strThumb = (folder / (strFile + ".thumb")).string();
        std::error_code ec;
        // Asked before the render, since afterwards the file would exist in either case. The
        // outcome of the render does not change the result: the pose itself is already saved.
        const bool bExisted = std::filesystem::exists(strThumb, ec);
        const int32_t nWidth = RegGetString("Settings", "SmallThumbs") == "1" ? 32 : 64;
        // The view's angle is in degrees and the snapshot takes radians with the opposite sign: 90
        // becomes about -1.571.
        const double dAngle = -view.m_nAngle * std::numbers::pi / 180.0;
        if (kind == EEditorKind::Face)
            SaveActorSnapshot2(strThumb.c_str(), pActor, 0, nWidth, 0, view.m_fOffset, dAngle,
                               view.m_nDistance);
        else
            SaveActorSnapshot(strThumb.c_str(), pActor, 4, nWidth, 0, view.m_fOffset, dAngle,
                              view.m_nDistance);
        if (bExisted) SpacesPort()->FindShowcaseByPath(strThumb, nType);
    }
    return EEditorSave::Saved;
}
