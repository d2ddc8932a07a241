#pragma once

// The scriptable HTML dialog of scripts (HtmlDlgCreate): a soul instance of a script class that
// gives the window's caption, page and place and hears the window's events, and the window that
// shows the page. The window is made by the windowed part of the network (CHtmlDlgWnd), which
// installs its maker; without one no dialog window can be made.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "script/runtime/DynMemory.h"
#include "script/runtime/Poly.h"

class CTROLMHtmlDlg;

// What the dialog asks of its window.
class IHtmlDlgWnd {
public:
    virtual ~IHtmlDlgWnd() = default;
    // The caption, repainted at once.
    virtual void SetCaption(const std::string& strTitle) = 0;
    // Loads the address by the page-address rules: 0, or kResultInvalidArg without one.
    virtual int32_t Navigate(const char* pszAddress) = 0;
    // Topmost at (x, y) with that size.
    virtual void PlaceTopmost(int32_t x, int32_t y, int32_t cx, int32_t cy) = 0;
    // Gone at once, without asking the soul's OnClose; the dialog hears WindowGone first.
    virtual void DestroyNow() = 0;
};

// What the window is made with. An empty address loads no page; left -1 keeps the template's
// position.
struct CHtmlDlgWndSpec {
    std::string m_strTitle;
    std::optional<std::string> m_address;
    int32_t m_nLeft = -1;
    int32_t m_nTop = -1;
    int32_t m_nWidth = -1;
    int32_t m_nHeight = -1;
};
// Makes and shows the dialog's window, which shares the dialog while it lives; null when it
// cannot be made. The window tells the dialog SetWindow at the end of its set-up.
using HtmlDlgWndMaker =
    std::function<IHtmlDlgWnd*(const std::shared_ptr<CTROLMHtmlDlg>& pDlg, const CHtmlDlgWndSpec&)>;
HtmlDlgWndMaker SetHtmlDlgWndMaker(HtmlDlgWndMaker fnMaker);

class CTROLMHtmlDlg : public std::enable_shared_from_this<CTROLMHtmlDlg> {
public:
    // The soul methods in slot order.
    enum ESoulMethod : uint32_t {
        kInitialize,
        kGetTitle,
        kGetURL,
        kGetWidth,
        kGetHeight,
        kGetLeft,
        kGetTop,
        kOnCreate,
        kOnClose,
        kSoulMethods
    };
    static constexpr uint32_t kSoulFrameValues = 6;

    // A new dialog with its handle: current when there is none; its soul made of the class.
    // Null when the handle table is full. Main thread only.
    static std::shared_ptr<CTROLMHtmlDlg> Create(const std::string& strClassName);
    ~CTROLMHtmlDlg();
    CTROLMHtmlDlg(const CTROLMHtmlDlg&) = delete;
    CTROLMHtmlDlg& operator=(const CTROLMHtmlDlg&) = delete;

    uint32_t Handle() const { return m_nHandle; }
    const std::string& ClassName() const { return m_strClassName; }
    // The POINTER value scripts know the dialog by.
    CPoly Value() const;
    const CPoly& Soul() const { return m_frame[0].Value(); }
    IHtmlDlgWnd* Window() const { return m_pWindow; }
    bool Released() const { return m_nHandle == 0; }

    // Asks the soul and makes the window; false (the dialog released) when none was made.
    bool CreateWindow();
    // The window's set-up is done: it becomes the dialog's window and OnCreate runs.
    void SetWindow(IHtmlDlgWnd* pWindow);
    // The window object is going: the dialog forgets it and is released.
    void WindowGone();
    // No more a script object: the handle is freed and it stops being current. The object
    // itself goes with the last share (its window's).
    void Release();

    bool HasMethod(ESoulMethod method) const { return m_methods[method].m_pCode != nullptr; }
    // The soul's answer to a method without arguments; nothing when it is not bound or did not
    // reach its RETURN.
    std::optional<std::string> SoulText(ESoulMethod method);
    // -1 when absent.
    int32_t SoulInt(ESoulMethod method);
    // OnClose: whether the window may close (1, or no method).
    bool AllowsClose();
    // A page's SendMsg with one text: the soul's method of that name, without arguments, when
    // its class has one.
    void CallByName(const std::string& strMethod);

private:
    struct CBound {
        const CCell* m_pCode = nullptr;
        std::shared_ptr<const void> m_pOwner;  // keeps the code while it is bound
    };

    CTROLMHtmlDlg(uint32_t nHandle, std::string strClassName);
    void CreateSoul();
    bool RefreshSoulMethods();
    // The method's result, NIL when unbound; false when the call did not return.
    bool CallMethod(const CCell* pCode, CPoly& result);

    uint32_t m_nHandle;
    std::string m_strClassName;
    IHtmlDlgWnd* m_pWindow = nullptr;
    // The soul frame, one collector root while the dialog exists: value 0 the soul.
    std::array<CPolyRoot, kSoulFrameValues> m_frame;
    std::array<CBound, kSoulMethods> m_methods{};
};

// The atom of "HtmlDlg": the class of dialog POINTERs.
uint32_t HtmlDlgClassAtom();
// The dialog a value names: a live HtmlDlg POINTER; null otherwise.
std::shared_ptr<CTROLMHtmlDlg> HtmlDlgOf(const CPoly& value);
// The current dialog, or null.
std::shared_ptr<CTROLMHtmlDlg> CurrentHtmlDlg();
// Releases every dialog that is still a script object, destroying its window first (module
// end; tests).
void HtmlDlgReleaseAll();
