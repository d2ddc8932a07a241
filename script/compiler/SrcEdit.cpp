/*
 * Runs the source editor windows for script functions, classes, methods, postures and templates:
 * text is loaded from the Akasha store, edited, scanned for its header, stored again and then
 * compiled, run or called. Each CSrcEditDlg works through its view port, while g_module holds what
 * the editors share: their list, the console and active editor, the remembered selections and one
 * pending request. Compiler and script reports record that request through hooks, and SrcEditIdle
 * on the main thread serves it by finding or opening an editor and marking the line. Commands save
 * the text first, because the rest of their work goes by the stored entity's name. SrcEditInstall
 * has to run before reports can arrive, and SrcEditReset returns the module to its starting state.
 */
#include "script/compiler/SrcEdit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/settings/FolderSettings.h"
#include "base/shell/Programs.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ToolkitPort.h"
#include "platform/files/File.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/RoutineTable.h"
#include "script/compiler/SourceText.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/shell/OutputSysfuncs.h"

namespace {

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;
constexpr uint32_t kYesNoCancel = 0x3;

// The size test comes first so that std::equal cannot read past the end of b. The casts to
// unsigned char are needed because std::tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One remembered selection of the "Selections" settings and the value last read or written.
struct CRemembered {
    std::string m_strValue;
    // The value as it stands in the settings, kept beside the working value so that Write can tell
    // whether anything has changed.
    std::string m_strSeen;
    void Read(const std::string& strKey, const char* pszDefault = "") {
        m_strValue = RegGetProductString("Selections", strKey, pszDefault);
        m_strSeen = m_strValue;
    }
    // Written only when it says something new.
    void Write(const std::string& strKey) {
        // An empty value means nothing was read yet, and the new-entry placeholder is not a real
        // name, so neither replaces a stored selection. A change in letter case alone, such as
        // Door to DOOR, is not written either.
        if (m_strValue.empty() || m_strValue == kSrcEditNew || EqualNoCase(m_strValue, m_strSeen))
            return;
        RegPutProductString("Selections", strKey, m_strValue);
        m_strSeen = m_strValue;
    }
};

// A report waiting for the main thread. A negative m_nStart means that no character range is
// known, and ShowMessageAtLine then selects the line m_nLine instead.
struct CRequest {
    uint32_t m_nKind = 0, m_nName = 0, m_nClass = 0;
    int32_t m_nLine = 0, m_nStart = -1, m_nEnd = -1;
    std::string m_strMessage;
};

// The state shared by the editors. m_listLock guards the list and the numbering; m_nState decides
// who may touch m_request: the recording thread while it is 2, the main thread while it is 0.
struct CModule {
    SpinMutex m_listLock;
    std::vector<CSrcEditDlg*> m_editors;
    // The number given to the latest window, used in its caption. It starts again from 0 when the
    // list runs empty.
    int m_nCounter = 0;
    size_t m_nLastAdded = 0;
    CSrcEditDlg* m_pConsole = nullptr;
    // The console's window for script threads, which must never reach the editor itself: it
    // may be closed on the main thread meanwhile.
    std::atomic<uint32_t> m_nConsoleWindow{0};
    // The editor whose status labels SrcEditIdle refreshes. It is cleared on deactivation and
    // before the editor is deleted, so that idle processing cannot follow a dangling pointer.
    CSrcEditDlg* m_pActive = nullptr;
    CRemembered m_kindName, m_function, m_posture, m_template, m_class, m_method, m_file;
    // 0 a request (or the first-idle restore) is pending, 1 idle, 2 a request being recorded:
    // reports of script threads record while the main thread serves.
    std::atomic<int> m_nState{0};
    CRequest m_request;
    bool m_bFirstIdleDone = false;
    // The file name offered by the next import, kept for the session and not written to the
    // settings.
    std::string m_strImportName;
};
CModule g_module;

using CListGuard = CMutexGuard<SpinMutex>;

// The kind radio of each source kind.
constexpr int kKindRadios[] = {0,
                               0,
                               kSrcEditKindFunction,
                               kSrcEditKindClass,
                               kSrcEditKindMethod,
                               kSrcEditKindPosture,
                               kSrcEditKindTemplate};

// Methods are remembered per class, so each class has its own key: Door gives SourceMethod_Door.
std::string MethodKey(const std::string& strClass) { return "SourceMethod_" + strClass; }

// Gives the slot to update for a kind, or null for other kinds. For methods the slot holds the
// method of the class now in m_class, which is why RememberClass has to run before that slot is
// set.
CRemembered* RememberedOf(uint32_t nKind) {
    switch (nKind) {
        case kSourceFunction:
            return &g_module.m_function;
        case kSourceClass:
            return &g_module.m_class;
        case kSourcePosture:
            return &g_module.m_posture;
        case kSourceTemplate:
            return &g_module.m_template;
        case kSourceOn:
            return &g_module.m_method;
        default:
            return nullptr;
    }
}

// Methods get null here because their key depends on the class; callers use MethodKey for them.
const char* KeyOf(uint32_t nKind) {
    switch (nKind) {
        case kSourceFunction:
            return "SourceFunction";
        case kSourceClass:
            return "SourceClass";
        case kSourcePosture:
            return "SourcePosture";
        case kSourceTemplate:
            return "SourceTemplate";
        default:
            return nullptr;
    }
}

void WriteRemembered() {
    CModule& m = g_module;
    m.m_kindName.Write("SourceType");
    m.m_function.Write("SourceFunction");
    m.m_posture.Write("SourcePosture");
    m.m_template.Write("SourceTemplate");
    m.m_class.Write("SourceClass");
    // Without a remembered class there is no key under which the method could be written.
    if (!m.m_class.m_strValue.empty()) m.m_method.Write(MethodKey(m.m_class.m_strValue));
    m.m_file.Write("SourceFile");
}

// The remembered class changes: the old class's method is written first.
void RememberClass(const std::string& strClass) {
    CModule& m = g_module;
    if (EqualNoCase(strClass, m.m_class.m_strValue)) return;
    // The method has to be written while m_class still holds the old name, since the key is built
    // from it. Going from Door to Lamp writes SourceMethod_Door and then reads SourceMethod_Lamp
    // into the same slot.
    if (!m.m_class.m_strValue.empty()) m.m_method.Write(MethodKey(m.m_class.m_strValue));
    m.m_class.m_strValue = strClass;
    m.m_method.Read(MethodKey(strClass));
}

// Looks for a dot only behind the last slash, so a dot in a folder name does not count as an
// extension: v1.2/door becomes v1.2/door.UNI, while door.txt stays as it is.
std::string WithUniExtension(std::string strPath) {
    size_t nSlash = strPath.find_last_of("/\\");
    size_t nStart = nSlash == std::string::npos ? 0 : nSlash + 1;
    if (strPath.find('.', nStart) == std::string::npos) strPath += ".UNI";
    return strPath;
}

// Keeps the closing slash, so out/door.UNI gives out/ and a bare file name gives an empty string.
std::string FolderOf(const std::string& strPath) {
    size_t nSlash = strPath.find_last_of("/\\");
    return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash + 1);
}

std::string FileNameOf(const std::string& strPath) {
    size_t nSlash = strPath.find_last_of("/\\");
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// The class is compared for methods alone, because two classes may have methods of the same name.
// The list lock is released on return, so the pointer stays good only as long as the editor is not
// closed.
CSrcEditDlg* FindSourceEditor(uint32_t nKind, const std::string& strName,
                              const std::string& strClass) {
    CListGuard guard(g_module.m_listLock);
    for (CSrcEditDlg* p : g_module.m_editors)
        if (p->Kind() == nKind && EqualNoCase(p->EntityName(), strName) &&
            (nKind != kSourceOn || EqualNoCase(p->ClassName(), strClass)))
            return p;
    return nullptr;
}

}  // namespace

std::string SrcEditSyntaxTemplate(uint32_t nKind, const char* pszClass) {
    switch (nKind) {
        case kSourceClass:
            return "CLASS BYNAME <class name> PARENT <parent class>\r\nMEMBER <member names>\r\n"
                   "EXPORTED\r\nMEMBER <member names>\r\n";
        case kSourceOn:
            // A class beginning with a space is the new-entry placeholder and not a name, so the
            // general form is used. A real class such as Door is filled in: ON Door <method name>
            // ( <arguments> ).
            if (pszClass && *pszClass && *pszClass != ' ')
                return std::string("ON ") + pszClass + " <method name> ( <arguments> )\r\n";
            return "ON <class name> <method name> ( <arguments> )\r\n";
        case kSourcePosture:
            return "POSTURE <posture name>\r\n\t<flex twist pivot> <joint name>\r\n"
                   "\t<muscle name> <contraction> [<part name>]\r\n";
        case kSourceTemplate:
            return "TEMPLATE <template name> PARENT <parent template> SCALE <x-, y-, z-factor>\r\n"
                   "PART <part name>\r\n\tDIM <x, y, z>\r\n\tORIGIN <x,y,z>\r\n\t[NONBBOX]\r\n"
                   "\t[HEADPART]\r\n\tMUSCLE <muscle name> [<contraction>]\r\n"
                   "JOINT <joint name>\r\n\tFROM <part name> <x,y,z>\r\n"
                   "\tAXES <flex, twist, pivot>\r\n"
                   "\tRANGE <flexMin,flexMax twistMin,twistMax pivotMin,pivotMax>\r\n"
                   "\tTO <part name> <x,y,z>\r\n\tINIT <flex, twist, pivot>\r\n";
        default:
            return "FUNCTION <function name> ( <arguments> )\r\n";
    }
}

std::pair<unsigned, unsigned> SrcEditCaretPosition(const std::string& strText, int nOffset) {
    size_t nEnd = std::min(strText.size(), size_t(std::max(nOffset, 0)));
    unsigned nLine = 1;
    size_t nLineStart = 0;
    for (size_t i = 0; i < nEnd; ++i)
        if (strText[i] == '\n') {
            ++nLine;
            nLineStart = i + 1;
        }
    size_t nInLine = nEnd - nLineStart;
    // So far into a line the column is simply the character count plus one, without widening tabs.
    if (nInLine >= 7999) return {nLine, unsigned(nInLine) + 1};
    unsigned nColumn = 0;
    // A tab moves on to the next multiple of 4. For the text a, tab, b with the offset at b, the
    // count goes from 1 to 4, and the shown column is 5.
    for (size_t i = nLineStart; i < nEnd; ++i)
        nColumn = strText[i] == '\t' ? (nColumn / 4 + 1) * 4 : nColumn + 1;
    return {nLine, nColumn + 1};
}

// ---- the editor list ----

CSrcEditDlg* CSrcEditDlg::Open() {
    CSrcEditDlg* pEditor = new CSrcEditDlg;
    if (!ToolkitPort()->SrcEditNewView(*pEditor, pEditor->m_pView) || !pEditor->m_pView) {
        delete pEditor;
        return nullptr;
    }
    // Needs the view created above, because it fills the lists and loads the text through m_pView.
    pEditor->OnInitDialog();
    bool bFirst;
    int nNumber;
    {
        CListGuard guard(g_module.m_listLock);
        bFirst = g_module.m_editors.empty();
        g_module.m_editors.push_back(pEditor);
        g_module.m_nLastAdded = g_module.m_editors.size() - 1;
        nNumber = ++g_module.m_nCounter;
    }
    // The first editor keeps the caption that loading gave it; later ones show their number, so
    // the second reads "Q7   2. TROLM Editor" until another source is loaded.
    if (!bFirst) {
        char szCaption[64];
        BufPrintFN(szCaption, sizeof szCaption, "Q7 %3d. TROLM Editor", nNumber);
        pEditor->m_pView->SetCaption(szCaption);
    }
    return pEditor;
}

CSrcEditDlg::~CSrcEditDlg() = default;

CSrcEditDlg* CSrcEditDlg::GetConsole() { return g_module.m_pConsole; }
void CSrcEditDlg::SetConsole(CSrcEditDlg* pEditor) {
    // The pointer and the window number are set together. The number is what other threads may
    // read, through ConsoleWindow.
    g_module.m_pConsole = pEditor;
    g_module.m_nConsoleWindow = pEditor ? pEditor->m_pView->Window() : 0;
}
uint32_t CSrcEditDlg::ConsoleWindow() { return g_module.m_nConsoleWindow.load(); }
CSrcEditDlg* CSrcEditDlg::GetActive() { return g_module.m_pActive; }

size_t CSrcEditDlg::Count() {
    CListGuard guard(g_module.m_listLock);
    return g_module.m_editors.size();
}

// Closes the editors at the end of a session, asking about changed texts. The number of editors
// goes into the SourceEdit setting, which the first idle call of the next session reads.
void CSrcEditDlg::SaveAll() {
    std::vector<CSrcEditDlg*> editors;
    char cCount = '0';
    {
        CListGuard guard(g_module.m_listLock);
        // Taking the whole list at once leaves it empty for whoever looks at it during the boxes
        // below, so an editor being closed here is not found again.
        editors.swap(g_module.m_editors);
    }
    // Boxes run outside the list lock: a box pumps messages that may reach the list.
    for (CSrcEditDlg* p : editors) {
        // Counts in digit characters: two editors leave '2' and none leaves '0', the one value for
        // which SrcEditIdle does not open an editor again.
        ++cCount;
        if (p->m_pView->Modified()) {
            p->m_pView->BringToTop(true);
            std::string strText =
                "Would you like to save the changes made in '" + p->m_strName + "'?";
            if (QuestionBox(strText.c_str()) == IDYES) p->SaveIfModified();
        }
        p->m_pView->Destroy();
        // Both shared pointers have to be dropped before the delete, as each would otherwise point
        // to a destroyed editor.
        if (g_module.m_pConsole == p) SetConsole(nullptr);
        if (g_module.m_pActive == p) g_module.m_pActive = nullptr;
        WriteRemembered();
        delete p;
    }
    RegPutProductString("Settings", "SourceEdit", std::string(1, cCount));
    g_module.m_nCounter = 0;
}

// Takes the editor out of the shared state but does not delete it; Close does that next. An editor
// no longer in the list leaves the numbering as it is.
void CSrcEditDlg::Unregister() {
    {
        CListGuard guard(g_module.m_listLock);
        auto& list = g_module.m_editors;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) {
            size_t nIndex = size_t(it - list.begin());
            list.erase(it);
            if (list.empty())
                g_module.m_nCounter = 0;
            else if (nIndex == g_module.m_nLastAdded)
                --g_module.m_nCounter;
        }
    }
    m_pView->Destroy();
    if (g_module.m_pConsole == this) SetConsole(nullptr);
    if (g_module.m_pActive == this) g_module.m_pActive = nullptr;
    WriteRemembered();
}

// ---- console and status ----

void CSrcEditDlg::SetConsoleText(const std::string& strText) {
    m_pView->SetLabel(kSrcEditConsole, strText);
}

void CSrcEditDlg::AppendConsoleText(const std::string& strText) {
    m_pView->SetLabel(kSrcEditConsole, m_pView->Label(kSrcEditConsole) + strText);
}

int CSrcEditDlg::ShowMessageAtLine(int nLine, const std::string& strMessage, int nStart, int nEnd) {
    std::string strShown = strMessage;
    // One leading dot or space belongs to the message's form and is not shown.
    if (!strShown.empty() && (strShown[0] == '.' || strShown[0] == ' ')) strShown.erase(0, 1);
    SetConsoleText(strShown + " ");
    m_pView->BringToTop(false);
    m_pView->FocusText();
    if (nStart < 0) {
        std::string strText = m_pView->Text();
        size_t nFrom = 0;
        for (int i = 1; i < nLine && nFrom != std::string::npos; ++i) {
            nFrom = strText.find('\n', nFrom);
            if (nFrom != std::string::npos) ++nFrom;
        }
        if (nFrom == std::string::npos) nFrom = strText.size();
        size_t nNext = strText.find('\n', nFrom);
        size_t nTo = nNext == std::string::npos ? strText.size() : nNext + 1;
        // Up to two characters before the next line: the line without its CR LF.
        nTo = nTo >= nFrom + 2 && nNext != std::string::npos ? nTo - 2 : nTo;
        m_pView->SetSelection(int(nFrom), int(std::max(nTo, nFrom)));
    } else {
        m_pView->SetSelection(nStart, nEnd);
    }
    m_pView->ScrollToCaret();
    return 0;
}

// Called from idle processing, so each label is set only when its value differs from the one shown
// last. The text is fetched only after the selection has moved.
int CSrcEditDlg::UpdateStatus() {
    int nModified = m_pView->Modified() ? 1 : 0;
    if (nModified != m_nMarkShown) {
        m_nMarkShown = nModified;
        m_pView->SetLabel(kSrcEditMark, nModified ? "*" : " ");
    }
    auto [nStart, nEnd] = m_pView->Selection();
    if (nStart != m_nSelStart || nEnd != m_nSelEnd) {
        m_nSelStart = nStart;
        m_nSelEnd = nEnd;
        auto [nLine, nColumn] = SrcEditCaretPosition(m_pView->Text(), nEnd);
        if (int(nLine) != m_nShownLine || int(nColumn) != m_nShownColumn) {
            m_nShownLine = int(nLine);
            m_nShownColumn = int(nColumn);
            char szPos[64];
            BufPrintFN(szPos, sizeof szPos, "Ln %u, Col %u", nLine, nColumn);
            m_pView->SetLabel(kSrcEditPosition, szPos);
        }
    }
    return 1;
}

// ---- kinds, boxes and loading ----

void CSrcEditDlg::OnInitDialog() {
    CRemembered& kind = g_module.m_kindName;
    if (kind.m_strValue.empty()) {
        kind.Read("SourceType");
        // The stored name is put in capitals because the comparisons below are exact. Names that
        // match none of them end as a function.
        for (char& c : kind.m_strValue) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string& s = kind.m_strValue;
    uint32_t nKind = s == "ON" || s == "METHOD" ? kSourceOn
                     : s == "CLASS"             ? kSourceClass
                     : s == "TEMPLATE"          ? kSourceTemplate
                     : s == "POSTURE"           ? kSourcePosture
                                                : kSourceFunction;
    KindCommand(nKind);
}

void CSrcEditDlg::KindCommand(uint32_t nKind) {
    SetConsoleText("");
    // The save must come before m_nKind changes, because StoreText deletes an emptied source under
    // the current kind. If it returns 0 the editor keeps its kind and lists.
    if (!SaveIfModified()) return;
    m_nKind = nKind;
    g_module.m_kindName.m_strValue = SourceTypeName(nKind);
    // The radio table is indexed by the kind's number, so a new kind needs an entry at its own
    // position there.
    m_pView->CheckKind(kKindRadios[nKind]);
    m_pView->Enable(kSrcEditRun, nKind == kSourceFunction || nKind == kSourcePosture ||
                                     nKind == kSourceTemplate);
    m_pView->Enable(kSrcEditCall, nKind == kSourceFunction || nKind == kSourceOn);
    if (nKind == kSourceOn) {
        m_pView->Enable(kSrcEditClass, true);
        FillClasses();
    } else {
        // A class means something for methods alone. Clearing it keeps an old class name out of
        // later store calls for the other kinds.
        m_classes.clear();
        m_pView->SetItems(kSrcEditClass, m_classes);
        m_pView->Enable(kSrcEditClass, false);
        m_strClass.clear();
    }
    FillNames();
    // Makes LoadSelected put the caret at the end of the new text instead of bringing back the old
    // selection.
    m_nFreshLoad = 1;
    LoadSelected();
}

namespace {
// The names of a kind's list, or of a class's methods, behind " <NEW>".
std::vector<std::string> StoreNames(uint32_t nKind, const std::string& strClass) {
    std::vector<std::string> names{kSrcEditNew};
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return names;
    if (nKind == kSourceOn) {
        // The placeholder class has no methods to ask for, so the list then holds the placeholder
        // alone.
        if (!strClass.empty() && strClass[0] != ' ')
            pStore->FillMethodCombo(strClass.c_str(),
                                    [&](const std::string& s) { names.push_back(s); });
    } else {
        for (uint16_t nAtom : pStore->ListOf(nKind)) names.push_back(GetAtomText(nAtom));
    }
    return names;
}

int IndexOf(const std::vector<std::string>& items, const std::string& strName) {
    for (size_t i = 0; i < items.size(); ++i)
        if (EqualNoCase(items[i], strName)) return int(i);
    return -1;
}
}  // namespace

void CSrcEditDlg::FillClasses() {
    m_classes = StoreNames(kSourceClass, {});
    m_pView->SetItems(kSrcEditClass, m_classes);
    CRemembered& cls = g_module.m_class;
    if (cls.m_strValue.empty()) {
        cls.Read("SourceClass");
        // The method belongs to the class just read, so both are read together; otherwise the slot
        // could hold a method of another class.
        g_module.m_method.Read(MethodKey(cls.m_strValue));
    }
    int nIndex = IndexOf(m_classes, cls.m_strValue);
    if (nIndex < 0) nIndex = 0;
    m_pView->SelectItem(kSrcEditClass, nIndex);
    m_strClass = m_classes[size_t(nIndex)];
}

// Rebuilds the name list for the current kind and class and selects the remembered name.
// m_strClass has to be right before the call, since a method list is read from the store by class.
void CSrcEditDlg::FillNames() {
    m_names = StoreNames(m_nKind, m_strClass);
    m_pView->SetItems(kSrcEditName, m_names);
    CRemembered* pRemembered = RememberedOf(m_nKind);
    if (pRemembered->m_strValue.empty()) {
        if (m_nKind == kSourceOn)
            pRemembered->Read(MethodKey(m_strClass));
        else
            pRemembered->Read(KeyOf(m_nKind));
    }
    int nIndex = IndexOf(m_names, pRemembered->m_strValue);
    if (nIndex < 0) {
        nIndex = 0;
        // A remembered name that is not in the list is replaced by the placeholder in memory.
        // Write skips that value, so the name in the settings survives.
        pRemembered->m_strValue = kSrcEditNew;
    }
    m_pView->SelectItem(kSrcEditName, nIndex);
}

// Shows the source that the list selections point to, replacing the text in the view. Callers save
// a changed text beforehand. The placeholder, or a selection outside the lists, leads to the
// syntax template instead.
void CSrcEditDlg::LoadSelected() {
    int nName = m_pView->SelectedItem(kSrcEditName);
    m_strName = nName >= 0 && size_t(nName) < m_names.size() ? m_names[size_t(nName)] : kSrcEditNew;
    if (m_nKind == kSourceOn) {
        int nClass = m_pView->SelectedItem(kSrcEditClass);
        m_strClass = nClass >= 0 && size_t(nClass) < m_classes.size() ? m_classes[size_t(nClass)]
                                                                      : kSrcEditNew;
    }
    if (m_strName == kSrcEditNew || (m_nKind == kSourceOn && m_strClass == kSrcEditNew)) {
        SyntaxTemplate();
        return;
    }
    if (m_nKind == kSourceClass || m_nKind == kSourceOn)
        RememberClass(m_nKind == kSourceClass ? m_strName : m_strClass);
    // Comes after RememberClass, which reads the new class's method into the same slot and would
    // otherwise overwrite the name set here.
    RememberedOf(m_nKind)->m_strValue = m_strName;
    std::string strText;
    {
        // The lock covers the copy into strText and is released before the view is touched.
        // Without a store or a stored source the text stays empty.
        CSourceLockGuard lock(SourceLock());
        std::shared_ptr<CAkasha> pStore = TheAkasha();
        if (pStore) {
            std::vector<char> buf(kAkashaBufSize);
            const char* pText =
                pStore->RetrieveSource(m_nKind, m_strName.c_str(), m_strClass.c_str(), nullptr,
                                       buf.data(), uint32_t(buf.size()));
            if (pText) strText = pText;
        }
    }
    m_pView->SetText(strText);
    m_pView->SetCaption("Q7 " + m_strName);
    if (m_nFreshLoad) {
        m_pView->FocusText();
        m_pView->SetSelection(int(strText.size()), int(strText.size()));
        m_pView->ScrollToCaret();
        // The mark serves one load. Later reloads keep the caret where it was, as when the editor
        // is activated again.
        m_nFreshLoad = 0;
    } else if (!m_pView->TextHasFocus()) {
        m_pView->FocusText();
        // A selection beyond a shorter text is kept inside it.
        int nSize = int(strText.size());
        m_pView->SetSelection(std::clamp(m_nSelStart, 0, nSize), std::clamp(m_nSelEnd, 0, nSize));
    }
}

void CSrcEditDlg::SelectName(const std::string& strName) {
    int nIndex = IndexOf(m_names, strName);
    if (nIndex >= 0) m_pView->SelectItem(kSrcEditName, nIndex);
}

// ---- writing back ----

int CSrcEditDlg::StoreText(std::string* pName, std::string* pClass) {
    std::string strText = m_pView->Text();
    // One byte is left for the terminator, as LoadSelected reads sources back into a buffer of
    // kAkashaBufSize bytes.
    if (strText.size() >= kAkashaBufSize) strText.resize(kAkashaBufSize - 1);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (strText.empty()) {
        // Emptying the text deletes the source, but the placeholder, which starts with a space,
        // names nothing that could be deleted.
        if (!m_strName.empty() && m_strName[0] != ' ' && pStore) {
            pStore->DeleteSource(m_nKind, m_strName.c_str(), m_strClass.c_str());
            int nOld = IndexOf(m_names, m_strName);
            m_names = StoreNames(m_nKind, m_strClass);
            m_pView->SetItems(kSrcEditName, m_names);
            // Moves to the entry before the deleted one: deleting entry 3 selects entry 2, and
            // deleting entry 1 selects the placeholder at 0. A name not found gives -2 here and
            // ends with no selection.
            int nPrev = nOld - 1;
            if (nPrev >= 0 && size_t(nPrev) < m_names.size())
                m_pView->SelectItem(kSrcEditName, nPrev);
            else
                m_pView->SelectItem(kSrcEditName, -1);
            m_nFreshLoad = 1;
            // Has to be cleared before LoadSelected. That may lead to SyntaxTemplate, whose save
            // would be refused for a modified text while m_nBusy is raised, and the template would
            // not appear.
            m_pView->SetModified(false);
            LoadSelected();
        }
        // Also 0 after a deletion, so a waiting compile, run or call stops: its entity no longer
        // exists.
        return 0;
    }
    CEntityHeader header;
    ScanEntityHeader(strText, header);
    if (header.m_nKind == 0) {
        AppMessageBox(".No valid source in editor\nPlease correct or delete", __FILE__, __LINE__);
        return 0;
    }
    uint32_t nOldKind = m_nKind;
    // The question comes up when the header was renamed to a name the store already has. Saving
    // the loaded source under its own name does not ask.
    if (!EqualNoCase(header.m_strName, m_strName) && pStore &&
        pStore->IsSource(header.m_nKind, Symbols.Add(header.m_strName.c_str()),
                         header.m_strClass.c_str())) {
        std::string strAsk = "Would you like to overwrite source '" + header.m_strName + "'?";
        if (QuestionBox(strAsk.c_str()) != IDYES) return 0;
    }
    // The header decides the kind, not the radio. A text beginning with POSTURE in a function
    // editor is stored as a posture, and the radio follows further down.
    m_nKind = header.m_nKind;
    if (RegGetProductString("Settings", "EditTROLM", "0") == "1") {
        // The editor compiles for debugging: the user's options switch for good.
        CompilerOptionBlock options = CompilerUserOptions.Load();
        CompilerOptionBlock wanted = options;
        wanted[kOptEarlyFunc] = 2;
        wanted[kOptDebug] = 1;
        wanted[kOptQOut] = 1;
        wanted[kOptRefresh] = 1;
        ShowInternal = 1;
        // Compiled results are flushed only when the options really change. Once the four options
        // are set, further saves leave the compiled results alone.
        if (wanted != options) {
            CompilerUserOptions = wanted;
            if (pStore) pStore->FlushCompiled();
        }
        if (pStore)
            pStore->StoreSource(m_nKind, header.m_strName.c_str(), header.m_strClass.c_str(),
                                strText.c_str(), int32_t(strText.size()));
    } else {
        ZombieMode = 0;
        ShowMessageBox("Settings\\EditTROLM is not set to \"1\"", "Write Protection", MB_ICONERROR);
    }
    m_pView->SetModified(false);
    m_nMarkShown = 0;
    m_pView->SetLabel(kSrcEditMark, " ");
    if (nOldKind != m_nKind) {
        m_pView->CheckKind(kKindRadios[m_nKind]);
        g_module.m_kindName.m_strValue = SourceTypeName(m_nKind);
    }
    if (!EqualNoCase(header.m_strName, m_strName) || nOldKind != m_nKind ||
        (m_nKind == kSourceOn && !EqualNoCase(header.m_strClass, m_strClass))) {
        m_strName = header.m_strName;
        // The order matters for methods: RememberClass reads the new class's method into the slot
        // that is set next, and m_strClass must be set before FillNames asks the store for that
        // class's methods.
        if (m_nKind == kSourceOn || m_nKind == kSourceClass)
            RememberClass(m_nKind == kSourceOn ? header.m_strClass : header.m_strName);
        if (m_nKind == kSourceOn) m_strClass = header.m_strClass;
        RememberedOf(m_nKind)->m_strValue = m_strName;
        FillNames();
    }
    if (pName) *pName = header.m_strName;
    if (pClass) *pClass = header.m_strClass;
    return 1;
}

// Returns 1 when there is nothing to save or the text was accepted. The out parameters then name
// the entity: from the header after a store, otherwise the loaded one.
int CSrcEditDlg::SaveIfModified(std::string* pName, std::string* pClass) {
    if (m_pView->Modified()) {
        // StoreText may show a box, whose messages can lead back here. A changed text is then
        // refused with 0 instead of being stored a second time inside the first call.
        if (m_nBusy != 0) return 0;
        ++m_nBusy;
        int nResult;
        {
            CSourceLockGuard lock(SourceLock());
            nResult = StoreText(pName, pClass);
        }
        --m_nBusy;
        return nResult;
    }
    if (pName) *pName = m_strName;
    if (pClass) *pClass = m_strClass;
    return 1;
}

void CSrcEditDlg::SyntaxTemplate() {
    SetConsoleText("");
    // The template replaces the text in the view, so changes are saved first, and a refused save
    // leaves the text standing.
    if (!SaveIfModified()) return;
    std::string strText =
        SrcEditSyntaxTemplate(m_nKind, m_nKind == kSourceOn ? m_strClass.c_str() : nullptr);
    // The editor now belongs to no stored source. The next save takes the name from the header the
    // user fills in.
    m_strName = kSrcEditNew;
    m_pView->SetCaption(kSrcEditNew);
    m_pView->SelectItem(kSrcEditName, 0);
    m_pView->SetText(strText);
    m_pView->FocusText();
    m_pView->SetSelection(int(strText.size()), int(strText.size()));
    m_pView->ScrollToCaret();
    m_nFreshLoad = 1;
}

// ---- compile, RUN and CALL ----

bool CSrcEditDlg::BeginCommand(std::string& strName, std::string& strClass) {
    SetConsoleText("");
    if (!SaveIfModified(&strName, &strClass)) return false;
    ++m_nBusy;
    SetConsole(this);
    return true;
}

void CSrcEditDlg::Compile() {
    std::string strName, strClass;
    if (!BeginCommand(strName, strClass)) return;
    uint32_t nAtom = Symbols.Add(strName.c_str());
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    // Read after BeginCommand on purpose, since saving may have changed the kind to the one in the
    // header.
    switch (m_nKind) {
        case kSourceFunction:
            if (CRoutineTable* pTable = RoutineTable()) {
                // The old entry is removed first so that Get has to build the routine from the
                // text just stored. The other kinds follow the same pattern: drop, then compile.
                pTable->Remove(nAtom);
                pTable->Get(nAtom, strName.c_str(), this);
            }
            break;
        case kSourceClass:
            ClassTable.Remove(nAtom);
            ClassTable.GetClass(nAtom, strName.c_str(), this);
            break;
        case kSourceOn: {
            uint32_t nClass = Symbols.Add(strClass.c_str());
            ClassTable.RemoveMethodFromAncestors(nAtom, nClass);
            ClassTable.LoadMethod(nAtom, nClass);
            break;
        }
        case kSourcePosture:
            pActors->DropPosture(nAtom);
            pActors->CompilePostureForEditor(nAtom, this);
            break;
        case kSourceTemplate:
            pActors->DropTemplate(nAtom);
            pActors->CompileTemplateForEditor(nAtom, this);
            break;
        default:
            if (m_pView->Label(kSrcEditConsole).empty()) SetConsoleText("compilation failed");
            break;
    }
    FillNames();
    // Only Compile gives the console up here. Run and Call leave it set, so ConsoleWindow goes on
    // naming this window after they return.
    SetConsole(nullptr);
    --m_nBusy;
}

void CSrcEditDlg::ShowResult(const CPoly& result) {
    if (!result.IsNil()) OutValue(result);
}

// Starts a function on its own thread, or applies a posture or template to the studio actor.
// Without such an actor, postures and templates are just compiled.
void CSrcEditDlg::Run() {
    std::string strName, strClass;
    if (!BeginCommand(strName, strClass)) return;
    uint32_t nAtom = Symbols.Add(strName.c_str());
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    IActorsPort& actor = *pActors;
    bool bActor = actor.StudioActorPresent();
    if (m_nKind == kSourceFunction) {
        Routine* pRoutine =
            RoutineTable() ? RoutineTable()->Get(nAtom, strName.c_str(), this) : nullptr;
        FillNames();
        // A thread started from here has no arguments to pass, so such a function is turned down,
        // as is one flagged with 0x01. A null routine starts nothing and shows no further box.
        if (pRoutine && pRoutine->m_nArgCount > 0)
            AppMessageBox(".No RUN for FUNCTION with arguments\nJust try CALL", __FILE__, __LINE__);
        else if (pRoutine && (pRoutine->m_nFlags & 0x01))
            AppMessageBox(".FUNCTION is Nonthreadable\nJust try CALL", __FILE__, __LINE__);
        else if (pRoutine)
            StartFunctionThread(nAtom);
    } else if (m_nKind == kSourcePosture) {
        bool bOk = actor.CompilePostureForEditor(nAtom, this);
        FillNames();
        if (bOk && bActor) {
            actor.StudioActorResetJoints();
            CSrcEditBox box;
            actor.StudioActorRefreshBox(box);
            // Taken after the joints are reset and before the posture is applied, so the result
            // line can show this extent beside the new ones.
            double dInitial = box.m_max[1] - box.m_min[1];
            if (!actor.StudioActorApplyPosture(nAtom)) {
                AppendConsoleText("No valid joint or muscle given for owneractor");
            } else {
                // Emptied before the second measurement so that no bound of the first one remains.
                box = {};
                actor.StudioActorRefreshBox(box);
                std::array<double, 2> angles = actor.StudioActorOrientation();
                std::array<int, 2> parts = actor.StudioActorMeasuredParts();
                std::array<double, 3> dist{};
                // A negative index means there is no part to measure; the three distances then
                // stay 0.
                if (parts[0] >= 0 && parts[1] >= 0) {
                    std::array<double, 3> a = actor.StudioActorPartPosition(parts[0]);
                    std::array<double, 3> b = actor.StudioActorPartPosition(parts[1]);
                    for (int i = 0; i < 3; ++i) dist[size_t(i)] = a[size_t(i)] - b[size_t(i)];
                }
                // This is 180 divided by pi, which turns radians into degrees: an angle of 0.5 is
                // printed as 28.6.
                constexpr double kDeg = 57.29577951308232;
                char szLine[kFormatLimit];
                BufPrintF(szLine,
                          "IH: %.01f S: %.01f, %.01f, %.01f OH: %.01f HYRD: %.01f HXR: %.01f "
                          "FD: %.01f, %.01f, %.01f",
                          dInitial, box.m_max[0] - box.m_min[0], box.m_max[1] - box.m_min[1],
                          box.m_max[2] - box.m_min[2],
                          actor.StudioActorReferenceHeight() - box.m_min[1], angles[0] * kDeg,
                          angles[1] * kDeg, dist[0], dist[1], dist[2]);
                SetConsoleText(szLine);
            }
            // Needed after a failed posture too, because the joints have already been reset by
            // then.
            actor.StudioActorMarkChanged();
        }
    } else if (m_nKind == kSourceTemplate) {
        bool bOk = actor.CompileTemplateForEditor(nAtom, this);
        FillNames();
        if (bOk && bActor) {
            if (actor.StudioActorReplaceTemplate(nAtom))
                actor.StudioActorMarkChanged();
            else
                AppendConsoleText("Template for owneractor couldn't be changed");
        }
    }
    --m_nBusy;
}

// Calls at once on the current runtime thread instead of starting a new one, and writes a result
// that is not nil to the output.
void CSrcEditDlg::Call() {
    std::string strName, strClass;
    if (!BeginCommand(strName, strClass)) return;
    CPoly result;
    uint32_t nAtom = Symbols.Add(strName.c_str());
    if (m_nKind == kSourceFunction) {
        FillNames();
        SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
        ShowResult(result);
    } else if (m_nKind == kSourceOn) {
        FillNames();
        std::shared_ptr<IActorsPort> pActors = ActorsPort();
        bool bCalled = false;
        CPoly soul;
        CScriptClass* pClass = nullptr;
        std::array<CPoly, 2> block;
        if (pActors->StudioActorPresent() && pActors->StudioActorSoul(soul, pClass, block.data()) &&
            pClass) {
            // The method is looked up by name in the studio actor's own class. A missing actor,
            // soul, class or method and a failed call all end in the same console message.
            if (const CCell* pCode = pClass->GetMethod(nAtom)) {
                CPoly args[3] = {soul, block[0], CPoly::Int(-1)};
                bCalled = SimCallMethod(pCode, result, 2, args, CurrentRuntimeThread()) != 0;
                if (bCalled) ShowResult(result);
            }
        }
        if (!bCalled) AppendConsoleText("Failed to call Owner method from editor");
    }
    --m_nBusy;
}

// ---- files ----

void CSrcEditDlg::SaveToFile() {
    std::string strFolder = GetDirSetting("ExportUNI", nullptr, false);
    std::optional<std::string> path = m_pView->AskFile(true, strFolder, m_strName + ".UNI");
    if (!path) return;
    PutDirSettingOfPath("ExportUNI", FolderOf(*path).c_str());
    std::string strPath = WithUniExtension(*path);
    std::string strText = m_pView->Text();
    try {
        platform::File file(strPath, platform::File::modeCreate | platform::File::modeWrite);
        file.Write(strText.data(), uint32_t(strText.size()));
        file.Close();
    } catch (const platform::FileException&) {
        std::string strMsg = ".Couldn't open or create " + strPath;
        AppMessageBox(strMsg.c_str(), __FILE__, __LINE__);
    }
}

void CSrcEditDlg::ExportUni() {
    // The export reads from the store, so the text in this editor has to be stored first to be
    // part of it.
    if (!SaveIfModified()) return;
    CRemembered& file = g_module.m_file;
    if (file.m_strValue.empty()) file.Read("SourceFile", "*.UNI");
    std::string strFolder = GetDirSetting("ExportUNI", nullptr, false);
    std::optional<std::string> path =
        m_pView->AskFile(true, strFolder, WithUniExtension(file.m_strValue));
    if (!path) return;
    // From here to the matching call below there must be no early return, or the busy cursor would
    // stay.
    ToolkitPort()->ShowBusyCursor(true);
    PutDirSettingOfPath("ExportUNI", FolderOf(*path).c_str());
    file.m_strValue = FileNameOf(*path);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (pStore) ExportAllSourcesLocked(*pStore, WithUniExtension(*path), -1);
    ToolkitPort()->ShowBusyCursor(false);
}

void CSrcEditDlg::ImportUni() {
    if (!SaveIfModified()) return;
    CRemembered& file = g_module.m_file;
    if (file.m_strValue.empty()) file.Read("SourceFile", "*.UNI");
    if (g_module.m_strImportName.empty()) g_module.m_strImportName = file.m_strValue;
    std::string strDefault = GetDirSetting("", nullptr, false) + "trolm\\";
    std::string strFolder = GetDirSetting("ImportUNI", strDefault.c_str(), false);
    std::optional<std::string> path = m_pView->AskFile(false, strFolder, g_module.m_strImportName);
    if (path) {
        ToolkitPort()->ShowBusyCursor(true);
        PutDirSettingOfPath("ImportUNI", FolderOf(*path).c_str());
        std::string strChosen = FileNameOf(*path);
        // Choosing the remembered file again makes it the next suggestion. Another choice is
        // remembered, but the next import offers *.UNI: with A.UNI remembered, picking B.UNI gives
        // *.UNI, and picking B.UNI once more makes it the suggestion.
        if (EqualNoCase(strChosen, file.m_strValue)) {
            g_module.m_strImportName = strChosen;
        } else {
            g_module.m_strImportName = "*.UNI";
            file.m_strValue = strChosen;
        }
        if (std::shared_ptr<CAkasha> pStore = TheAkasha())
            pStore->ImportSourceFile(WithUniExtension(*path), false, false, false);
        ToolkitPort()->ShowBusyCursor(false);
    }
    // Reached after a cancelled file box too. The import may have replaced the shown source and
    // added names, so the text is loaded again and KindCommand rebuilds the lists from the store.
    LoadSelected();
    KindCommand(m_nKind);
}

// ---- commands ----

void CSrcEditDlg::Close(bool bCancel) {
    if (bCancel && m_pView->Modified()) {
        std::string strText = "Would you like to save the changes made in '" + m_strName + "'?";
        int nAnswer = ShowMessageBox(strText.c_str(), nullptr, kYesNoCancel | MB_ICONQUESTION);
        if (nAnswer == IDCANCEL) {
            m_pView->FocusText();
            return;
        }
        if (nAnswer == IDYES && !SaveIfModified()) return;
    } else if (!bCancel && !SaveIfModified()) {
        return;
    }
    Unregister();
    // The editor is gone after this, so neither Close nor Command may touch a member once it
    // returns.
    delete this;
}

void CSrcEditDlg::Command(int nControl) {
    switch (nControl) {
        case kSrcEditKindFunction:
            KindCommand(kSourceFunction);
            break;
        case kSrcEditKindClass:
            KindCommand(kSourceClass);
            break;
        case kSrcEditKindMethod:
            KindCommand(kSourceOn);
            break;
        case kSrcEditKindPosture:
            KindCommand(kSourcePosture);
            break;
        case kSrcEditKindTemplate:
            KindCommand(kSourceTemplate);
            break;
        case kSrcEditClass:
            SetConsoleText("");
            {
                int nClass = m_pView->SelectedItem(kSrcEditClass);
                // Runs on into the name case, so that the new class's remembered method is loaded
                // as if it had been picked from the list.
                if (nClass >= 0 && size_t(nClass) < m_classes.size())
                    m_strClass = m_classes[size_t(nClass)];
            }
            // The old class's method is written and the new class's one read.
            RememberClass(m_strClass);
            FillNames();
            [[fallthrough]];
        case kSrcEditName:
            SetConsoleText("");
            // When the save is refused the old text stays in the view and the new selection is not
            // loaded.
            if (SaveIfModified()) {
                m_nFreshLoad = 1;
                LoadSelected();
            }
            break;
        case kSrcEditCompile:
            Compile();
            break;
        case kSrcEditRun:
            Run();
            break;
        case kSrcEditCall:
            Call();
            break;
        case kSrcEditSyntax:
            SyntaxTemplate();
            break;
        case kSrcEditSaveFile:
            SaveToFile();
            break;
        case kSrcEditImport:
            ImportUni();
            break;
        case kSrcEditExport:
            ExportUni();
            break;
        case IDOK:
            Close(false);
            break;
        case IDCANCEL:
            Close(true);
            break;
        default:
            break;
    }
}

void CSrcEditDlg::OnActivate(bool bActive) {
    if (!bActive) {
        // Leaving the window saves it, and the result decides about the return: after 0 the text
        // is still unsaved, and loading from the store would lose it.
        m_nReloadOnActivate = SaveIfModified();
        if (g_module.m_pActive == this) g_module.m_pActive = nullptr;
        return;
    }
    g_module.m_pActive = this;
    // The reload shows what another editor or an import stored meanwhile. It is held back while a
    // command runs, since a box closing during it activates the window again.
    if (m_nReloadOnActivate == 1 && m_nBusy == 0) LoadSelected();
}

// ---- requests and idle ----

void SrcEditRequestOpen(uint32_t nKind, uint32_t nName, uint32_t nClass, int32_t nLine,
                        const char* pszMessage, int32_t nStart, int32_t nEnd) {
    CModule& m = g_module;
    int nIdle = 1;
    // One thread at a time can go from 1 to 2 and write the request. While a request is recorded
    // or pending, and before the first idle call, further reports are dropped, so the first of a
    // series of errors is the one shown.
    if (!m.m_nState.compare_exchange_strong(nIdle, 2)) return;
    const char* pszName = GetAtomText(nName);
    // Names beginning with two underscores are passed over unless ShowInternal is set, as
    // StoreText does when editing is enabled. The state has to go back to 1, or no later report
    // would be accepted.
    if (pszName && std::strncmp(pszName, "__", 2) == 0 && !ShowInternal) {
        m.m_nState = 1;
        return;
    }
    m.m_request.m_nKind = nKind == kSourceAction ? kSourceFunction : nKind;
    m.m_request.m_nName = nName;
    m.m_request.m_nClass = nClass;
    m.m_request.m_nLine = nLine;
    m.m_request.m_nStart = nStart;
    m.m_request.m_nEnd = nEnd;
    m.m_request.m_strMessage = std::string(pszMessage ? pszMessage : "").substr(0, 127);
    // Set last, because 0 hands the filled request to the main thread.
    m.m_nState = 0;
}

// Serves the pending request and refreshes the active editor's labels. Returns 0 when no editor is
// active.
int SrcEditIdle() {
    CModule& m = g_module;
    if (m.m_nState == 0 && !m.m_bFirstIdleDone) {
        m.m_bFirstIdleDone = true;
        // Nothing was requested, so this first call restores the last session instead: an editor
        // is opened if the setting written by SaveAll does not begin with 0.
        if (m.m_request.m_nName == 0) {
            std::string strCount = RegGetProductString("Settings", "SourceEdit", "0");
            if (!strCount.empty() && strCount[0] != '0') CSrcEditDlg::Open();
            m.m_nState = 1;
            return 0;
        }
    }
    if (m.m_nState == 0) {
        // Copied and cleared before the state becomes 1, because from then on another thread may
        // write the next request. The editor is opened from the copy.
        CRequest request = m.m_request;
        m.m_request = {};
        m.m_nState = 1;
        std::string strName = GetAtomText(request.m_nName);
        std::string strClass = request.m_nClass ? GetAtomText(request.m_nClass) : "";
        CSrcEditDlg* pEditor = FindSourceEditor(request.m_nKind, strName, strClass);
        if (!pEditor) {
            // A new editor loads whatever is remembered, so the request is put there first: the
            // kind for OnInitDialog and the name for FillNames. For a method the class goes first,
            // as RememberClass reads the method slot anew.
            m.m_kindName.m_strValue = SourceTypeName(request.m_nKind);
            if (request.m_nKind == kSourceOn) {
                RememberClass(strClass);
                m.m_method.m_strValue = strName;
            } else if (CRemembered* p = RememberedOf(request.m_nKind)) {
                p->m_strValue = strName;
            }
            pEditor = CSrcEditDlg::Open();
        }
        if (pEditor) {
            m.m_pActive = pEditor;
            pEditor->ShowMessageAtLine(request.m_nLine, request.m_strMessage, request.m_nStart,
                                       request.m_nEnd);
        }
    }
    if (m.m_pActive) return m.m_pActive->UpdateStatus();
    return 0;
}

void SrcEditInstall() {
    SetCompilerEditorHook([](const CCompilerEditorRequest& r) {
        // The compiler reports a line but no character range; the two -1 values make
        // ShowMessageAtLine select that line.
        SrcEditRequestOpen(r.m_nKind, r.m_nName, r.m_nClass, r.m_nLine, r.m_strText.c_str(), -1,
                           -1);
    });
    SetCompilerStatisticsHook([](void* pEditor, const std::string& strLine) {
        // The pointer is cast back without a check, so the hook's caller must pass a CSrcEditDlg
        // or null.
        if (pEditor) static_cast<CSrcEditDlg*>(pEditor)->AppendConsoleText(strLine);
    });
    SetSrcEditRequestHook(SrcEditRequestOpen);
}

bool OpenNewSrcEditWindow() { return CSrcEditDlg::Open() != nullptr; }

// Drops the editors without asking, saving or writing the remembered selections; SaveAll is the
// way that keeps them.
void SrcEditReset() {
    std::vector<CSrcEditDlg*> editors;
    {
        CListGuard guard(g_module.m_listLock);
        editors.swap(g_module.m_editors);
    }
    for (CSrcEditDlg* p : editors) delete p;
    g_module.m_editors.clear();
    CModule& m = g_module;
    m.m_nCounter = 0;
    m.m_nLastAdded = 0;
    CSrcEditDlg::SetConsole(nullptr);
    m.m_pActive = nullptr;
    m.m_kindName = m.m_function = m.m_posture = m.m_template = m.m_class = m.m_method =
        m.m_file = {};
    // Back to the starting state 0 with an empty request, so the next idle call goes through the
    // first-idle restore again.
    m.m_nState = 0;
    m.m_request = {};
    m.m_bFirstIdleDone = false;
    m.m_strImportName.clear();
}
