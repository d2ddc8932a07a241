// The HTML dialog's functions: creation, closing and changes of its window.
#include <array>
#include <optional>
#include <string>

#include "net/coop/CoopSysfuncs.h"
#include "net/coop/HtmlDlg.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace {

// No window message of the original: these functions ran on the user-interface thread; a script
// thread's call is carried there.
constexpr uint32_t kHtmlDlgCall = 0;

// A wrong type is the value layer's report; the value then counts as absent.
CPoly Checked(CPoly value, uint32_t nMask) {
    if (value.IsNil() || (value.Tag() & nMask)) return value;
    value.TypeError(nMask);
    return CPoly::Nil();
}

std::optional<std::string> TextOf(const CPoly& value) {
    if (value.IsNil()) return std::nullopt;
    if (value.Tag() == kPolyString) return std::string(value.Chars(), value.Length());
    return std::string(value.AsText());
}

// The dialog a value names, else the current one; null for none.
std::shared_ptr<CTROLMHtmlDlg> DialogOrCurrent(const CPoly& value) {
    if (std::shared_ptr<CTROLMHtmlDlg> pDlg = HtmlDlgOf(value)) return pDlg;
    return CurrentHtmlDlg();
}

}  // namespace

// nFlags has no meaning.
CPoly SfHtmlDlgCreate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly name = Checked(pArgs[0], kPolyString);
    const std::string strClass =
        name.IsNil() ? std::string() : std::string(name.Chars(), name.Length());
    CPoly result = CPoly::Nil();
    RunOnMainThread(
        [&] {
            std::shared_ptr<CTROLMHtmlDlg> pDlg = CTROLMHtmlDlg::Create(strClass);
            if (pDlg && pDlg->CreateWindow()) result = pDlg->Value();
        },
        kHtmlDlgCall);
    return result;
}

CPoly SfHtmlDlgClose(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const CPoly which = nArgs > 0 ? Checked(pArgs[0], kPolyPointer) : CPoly::Nil();
    bool bClosed = false;
    RunOnMainThread(
        [&] {
            std::shared_ptr<CTROLMHtmlDlg> pDlg = DialogOrCurrent(which);
            if (!pDlg) return;
            // Without a window the dialog goes now; with one, it goes with the window.
            if (IHtmlDlgWnd* pWindow = pDlg->Window())
                pWindow->DestroyNow();
            else
                pDlg->Release();
            bClosed = true;
        },
        kHtmlDlgCall);
    return CPoly::Bool(bClosed);
}

CPoly SfHtmlDlgPutInfo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly which = Checked(pArgs[0], kPolyPointer);
    const int32_t nCode = pArgs[1].AsInt();
    // What the value says is read on the calling thread, whose heap holds it.
    std::optional<std::string> text;
    std::optional<std::array<int32_t, 4>> rect;
    if (nCode == HDI_TITLE || nCode == HDI_URL) text = TextOf(pArgs[2]).value_or("");
    if (nCode == HDI_RECT && pArgs[2].Tag() == kPolyArray && pArgs[2].Head() &&
        pArgs[2].Head()->m_nCount >= 4) {
        std::array<int32_t, 4> r{};
        for (size_t i = 0; i < 4; ++i) {
            CPoly element = pArgs[2].Head()->m_pElements[i];
            r[i] = element.AsInt();
        }
        rect = r;
    }
    bool bDone = false;
    RunOnMainThread(
        [&] {
            std::shared_ptr<CTROLMHtmlDlg> pDlg = DialogOrCurrent(which);
            if (!pDlg) return;
            IHtmlDlgWnd* pWindow = pDlg->Window();
            switch (nCode) {
                case HDI_TITLE:
                    if (pWindow) pWindow->SetCaption(*text);
                    bDone = true;
                    break;
                case HDI_URL:
                    if (pWindow) pWindow->Navigate(text->c_str());
                    bDone = true;
                    break;
                case HDI_RECT:
                    if (!pWindow || !rect) return;
                    pWindow->PlaceTopmost((*rect)[0], (*rect)[1], (*rect)[2] - (*rect)[0],
                                          (*rect)[3] - (*rect)[1]);
                    bDone = true;
                    break;
                default:
                    break;
            }
        },
        kHtmlDlgCall);
    return CPoly::Bool(bDone);
}
