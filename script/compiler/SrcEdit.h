#pragma once

// The source editor: windows onto the texts of the source store, one stored entity each, with
// compile, RUN, CALL and the posture and template try-on. The logic here knows no display: it
// works an abstract view (the toolkit's dialog, or a test's fake) and reaches the actor model and
// the output functions through hooks. Every editor lives on the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/runtime/Poly.h"

class CScriptClass;
class CSrcEditDlg;

// Control ids of the editor's dialog template.
enum ESrcEditControl : int {
    kSrcEditName = 176,
    kSrcEditClass = 177,
    kSrcEditText = 184,
    kSrcEditConsole = 186,
    kSrcEditPosition = 1075,
    kSrcEditMark = 1076,
    kSrcEditFrame = 144,
    kSrcEditKindFunction = 1047,
    kSrcEditKindClass = 1139,
    kSrcEditKindMethod = 182,
    kSrcEditKindPosture = 1074,
    kSrcEditKindTemplate = 181,
    kSrcEditCompile = 185,
    kSrcEditRun = 256,
    kSrcEditCall = 1140,
    kSrcEditSyntax = 1037,
    kSrcEditSaveFile = 110,
    kSrcEditImport = 151,
    kSrcEditExport = 152,
};

// Messages from script threads to an editor; kept in traces.
inline constexpr uint32_t kSrcEditSetConsole = 1085;
inline constexpr uint32_t kSrcEditAppendConsole = 1086;

inline constexpr char kSrcEditNew[] = " <NEW>";
inline constexpr char kUniFilter[] = "Universe Files (*.UNI)|*.UNI|All Files (*.*)|*.*||";
// The source text holds at most this many characters.
inline constexpr int kSrcEditTextLimit = 0xFFFE;

// What the editor needs of its window. Texts are 1252 with CR LF line ends; positions count
// characters, CR LF as two.
class ISrcEditView {
public:
    virtual ~ISrcEditView() = default;
    virtual std::string Text() const = 0;
    // Replaces the text; the text is then not modified.
    virtual void SetText(const std::string& strText) = 0;
    virtual bool Modified() const = 0;
    virtual void SetModified(bool bModified) = 0;
    virtual std::pair<int, int> Selection() const = 0;
    virtual void SetSelection(int nStart, int nEnd) = 0;
    virtual void FocusText() = 0;
    virtual bool TextHasFocus() const = 0;
    virtual void ScrollToCaret() = 0;
    // The combo boxes: their entries and the selected one (-1 none).
    virtual void SetItems(int nControl, const std::vector<std::string>& items) = 0;
    virtual void SelectItem(int nControl, int nIndex) = 0;
    virtual int SelectedItem(int nControl) const = 0;
    virtual void Enable(int nControl, bool bEnable) = 0;
    // Checks one kind radio and clears the others.
    virtual void CheckKind(int nControl) = 0;
    // The console line, the position label and the modified mark.
    virtual void SetLabel(int nControl, const std::string& strText) = 0;
    virtual std::string Label(int nControl) const = 0;
    virtual void SetCaption(const std::string& strCaption) = 0;
    // Top of the window order; bActivate false keeps the active window.
    virtual void BringToTop(bool bActivate) = 0;
    // A file dialog in the folder proposing the name; the chosen path, none on Cancel. A save
    // dialog asks before overwriting, an open dialog takes only existing files.
    virtual std::optional<std::string> AskFile(bool bSave, const std::string& strFolder,
                                               const std::string& strName) = 0;
    virtual void Destroy() = 0;
    // The window's handle for owners of boxes; never 0 while the window exists.
    virtual uint32_t Window() const = 0;
};

// The axis-aligned box of the own actor.
struct CSrcEditBox {
    std::array<double, 3> m_min{}, m_max{};
};

// The window of a new editor comes from the toolkit's port, the caches and the user's own actor
// (on which the editor tries postures and templates and calls its soul) from the actors' port.
// A run's result goes out as Out writes one value.

class CSrcEditDlg {
public:
    // Creates an editor (its initialisation picks the kind and loads the remembered entity) and
    // appends it to the editor list; null when the toolkit makes no view.
    static CSrcEditDlg* Open();
    // At shut-down: closes every editor, asking about unsaved changes, and writes "SourceEdit".
    static void SaveAll();
    static CSrcEditDlg* GetConsole();
    static void SetConsole(CSrcEditDlg* pEditor);
    // The console editor's window, on any thread; 0 while none serves.
    static uint32_t ConsoleWindow();
    static CSrcEditDlg* GetActive();
    static size_t Count();

    void SetConsoleText(const std::string& strText);
    void AppendConsoleText(const std::string& strText);
    // Shows the message in the console and selects the line (start negative) or the range.
    int ShowMessageAtLine(int nLine, const std::string& strMessage, int nStart, int nEnd);
    // The modified mark and the caret position; 1.
    int UpdateStatus();

    // Commands by control id (kinds, the two boxes' selections, buttons, 1 OK, 2 Cancel).
    void Command(int nControl);
    void OnActivate(bool bActive);

    int SaveIfModified(std::string* pName = nullptr, std::string* pClass = nullptr);
    void LoadSelected();

    ISrcEditView& View() { return *m_pView; }
    uint32_t Kind() const { return m_nKind; }
    const std::string& EntityName() const { return m_strName; }
    const std::string& ClassName() const { return m_strClass; }
    int Busy() const { return m_nBusy; }

    ~CSrcEditDlg();

private:
    CSrcEditDlg() = default;
    void OnInitDialog();
    void KindCommand(uint32_t nKind);
    void FillNames();
    void FillClasses();
    int StoreText(std::string* pName, std::string* pClass);
    void SelectName(const std::string& strName);
    void SyntaxTemplate();
    bool BeginCommand(std::string& strName, std::string& strClass);
    void Compile();
    void Run();
    void Call();
    void SaveToFile();
    void ExportUni();
    void ImportUni();
    void Close(bool bCancel);
    void Unregister();
    void ShowResult(const CPoly& result);

    std::unique_ptr<ISrcEditView> m_pView;
    std::vector<std::string> m_names, m_classes;
    int m_nSelStart = -1, m_nSelEnd = -1;
    int m_nShownLine = -1, m_nShownColumn = -1;
    int m_nMarkShown = 0;
    int m_nReloadOnActivate = 0;
    int m_nBusy = 0;
    int m_nFreshLoad = 1;
    std::string m_strName;
    std::string m_strClass;
    uint32_t m_nKind = 2;
};

// Records an open request served at the next idle time.
void SrcEditRequestOpen(uint32_t nKind, uint32_t nName, uint32_t nClass, int32_t nLine,
                        const char* pszMessage, int32_t nStart, int32_t nEnd);
// The application's idle call: the first-idle restore, a pending request, the status line.
int SrcEditIdle();
// Installs the editor as the compiler's editor request and statistics sink and as the run-time
// report's open request; the other ends of the hooks stay as they are.
void SrcEditInstall();
// A new, empty editor window (RaiseEditor without a kind); false when the toolkit made none.
bool OpenNewSrcEditWindow();
// Back to the state of a fresh program (tests): no editors, no request, no remembered names.
void SrcEditReset();

// The text of the kind's syntax template; pszClass the chosen class of an ON method or null.
std::string SrcEditSyntaxTemplate(uint32_t nKind, const char* pszClass);
// The caret's 1-based line and column of the character offset, tab stops every 4 columns.
std::pair<unsigned, unsigned> SrcEditCaretPosition(const std::string& strText, int nOffset);
