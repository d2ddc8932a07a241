#pragma once

// The plain records the user-interface functions exchange with the toolkit, the shell, the
// spaces and the actors through their ports.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The tool windows that UIXferMon, UIHouse and UIPainter toggle.
enum class EUIToolWnd : int32_t { XferMon, House, Painter };

// The dialogs of the actor studio that UIStdDialog opens while the studio is open.
enum class EStudioDlg : int32_t { Adjust, DelSubpart };

// The information dialog's forms, as UIConfirm and UIStdDialog ask for them.
enum class EInfoDlgForm : int32_t { Question, Confirm, Tip, Warning };
struct CInfoDlgRequest {
    std::string m_strText;
    EInfoDlgForm m_form = EInfoDlgForm::Confirm;
    int32_t m_nOptions = 0;              // the option word of the confirm form
    std::optional<std::string> m_text2;  // the warning form's second text
};

// What the room choice dialog gives on OK: the space flags made of its choices, the name, and
// whether the user asked for the house-info page.
struct CRoomChoice {
    uint32_t m_nSpaceFlags = 0;
    std::string m_strName;
    bool m_bOfferHouseInfo = false;
};

// An actor of the current space as a pick menu lists it; the object is what an ACTOR pointer
// names.
struct CUIActor {
    std::string m_strName;
    std::shared_ptr<void> m_pActor;
};

// A probe that stands in for a menu item in the main frame's update handlers.
class CCmdUIProbe {
public:
    void Enable(bool bOn) {
        if (!bOn) m_nFlags |= 0x1;
    }
    void SetCheck(int nCheck) {
        if (nCheck == 1) m_nFlags |= 0x8;
    }
    void SetRadio(bool) {}
    void SetText(const char*) {}
    uint32_t Flags() const { return m_nFlags; }

private:
    uint32_t m_nFlags = 0;
};

struct CUIPoint {
    int32_t x = 0;
    int32_t y = 0;
};
