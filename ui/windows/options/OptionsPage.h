#pragma once

// The options dialog's pages as models: each keeps its values in members, loads them when its
// window is made, exchanges them with its controls (both ways, with validation), and has its
// values stored by one apply step when the user confirms. The windows reach the controls
// through IOptionsControls, so the rules run without a display.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The controls of one page's window, by control number.
class IOptionsControls {
public:
    virtual ~IOptionsControls() = default;
    virtual bool GetCheck(int nId) = 0;
    virtual void SetCheck(int nId, bool bOn) = 0;
    virtual std::string GetText(int nId) = 0;
    virtual void SetText(int nId, const std::string& strText) = 0;
    virtual void Enable(int nId, bool bEnable) = 0;
    // Sliders (their position) and drop-down lists (the selected row, -1 for none).
    virtual int GetPos(int /*nId*/) { return 0; }
    virtual void SetPos(int /*nId*/, int /*nPos*/) {}
    virtual void SetRange(int /*nId*/, int /*nMin*/, int /*nMax*/) {}
    // A drop-down list's rows, replacing what it held.
    virtual void SetItems(int /*nId*/, const std::vector<std::string>& /*items*/) {}
    virtual void ShowControl(int /*nId*/, bool /*bShow*/) {}
};

// A control whose text does not give a value of its member: the message the user sees.
struct COptionsValidationError : std::runtime_error {
    COptionsValidationError(int nControl, const std::string& strMessage)
        : std::runtime_error(strMessage), m_nControl(nControl) {}
    int m_nControl;
};

// The standard messages of a number field.
inline constexpr char kValidateWholeNumber[] = "Please enter a whole number.";
std::string WholeNumberRangeMessage(int32_t nMin, int32_t nMax);

// One pass of data exchange: bSave takes the controls into the members, else the members go
// into the controls. A failing control throws before the members after it are touched.
class COptionsExchange {
public:
    COptionsExchange(IOptionsControls& controls, bool bSave)
        : m_controls(controls), m_bSave(bSave) {}
    bool Saving() const { return m_bSave; }
    void Check(int nId, int32_t& nMember);
    void Text(int nId, std::string& strMember);
    // A whole number field, optionally limited to nMin..nMax.
    void Number(int nId, int32_t& nMember);
    void Number(int nId, int32_t& nMember, int32_t nMin, int32_t nMax);
    // A slider's position or a drop-down list's selected row.
    void Position(int nId, int32_t& nMember);

private:
    IOptionsControls& m_controls;
    bool m_bSave;
};

// Parses a whole number as a number field takes it (spaces around it allowed); false when the
// text is not one or does not fit 32 bits.
bool ParseWholeNumber(const std::string& strText, int32_t& nValue);

// Where a validation message goes: the toolkit's message box unless a test listens.
void ShowOptionsValidationMessage(const std::string& strText);
std::function<void(const std::string&)> SetOptionsValidationSink(
    std::function<void(const std::string&)> fnSink);

// The page base: the template, the initialised flag and the data exchange.
class COptionsPage {
public:
    explicit COptionsPage(uint32_t nTemplate) : m_nTemplate(nTemplate) {}
    virtual ~COptionsPage() = default;
    COptionsPage(const COptionsPage&) = delete;
    COptionsPage& operator=(const COptionsPage&) = delete;

    uint32_t Template() const { return m_nTemplate; }
    // The window's controls (null while the page has no window).
    void SetControls(IOptionsControls* pControls) { m_pControls = pControls; }
    IOptionsControls* Controls() const { return m_pControls; }

    // The page's initialisation, run when its window has been made: the members loaded, the
    // flag set, the members copied into the controls.
    virtual void InitPage();
    // Controls into members (bSave) or back; false after a validation failure, whose message
    // has been shown.
    bool UpdateData(bool bSave);
    // Leaving the page: its controls validated into its members.
    bool KillActive() { return UpdateData(true); }
    // A click on one of the page's controls.
    virtual void OnCommand(int /*nId*/) {}
    // The page's step of Options: its members stored and the modules told.
    virtual void Apply() {}

    // 1 once the page's initialisation ran; pages without settings never set it.
    int32_t m_bInitialised = 0;

protected:
    virtual void Load() {}
    virtual void Exchange(COptionsExchange& /*dx*/) {}
    // After the members went into the controls at initialisation (enabling rules).
    virtual void AfterInit() {}

private:
    uint32_t m_nTemplate;
    IOptionsControls* m_pControls = nullptr;
};

// The empty page that stands where a page is not available (template 521).
inline constexpr uint32_t kTplOptionsNotAvail = 521;
class COptionsNotAvail : public COptionsPage {
public:
    COptionsNotAvail() : COptionsPage(kTplOptionsNotAvail) {}
    // Nothing to load: the flag stays 0, so no apply step ever runs for it.
    void InitPage() override {}
};
