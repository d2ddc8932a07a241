#pragma once

// The window-system objects of a style, made without a display and recorded: "CreateFont text",
// "CreateBrush rrggbb", "CreatePen rrggbb" (hex of the colour value, marker included) and
// "DeleteFont text", "DeleteBrush ..", "DeletePen .." when the last reference goes. Objects
// still alive can be counted; system colours come from m_sysColors.
#include <cstdio>
#include <map>
#include <memory>

#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "ui/toolkit/style/StyleObjects.h"

namespace toolkittest {

class CStyleObjectsFake : public basetest::CPortFake<basetest::CToolkitPortFake> {
public:
    struct CFont : CStyleFont {
        CFont(CStyleObjectsFake& fake, std::string text) : m_fake(fake), m_strText(std::move(text)) {
            ++m_fake.m_nLive;
        }
        ~CFont() override {
            --m_fake.m_nLive;
            m_fake.m_rec.Record("DeleteFont", m_strText);
        }
        CStyleObjectsFake& m_fake;
        std::string m_strText;
    };
    template <class Base>
    struct CColored : Base {
        CColored(CStyleObjectsFake& fake, const char* pszKind, uint32_t cr)
            : m_fake(fake), m_pszKind(pszKind), m_cr(cr) {
            ++m_fake.m_nLive;
        }
        ~CColored() override {
            --m_fake.m_nLive;
            m_fake.m_rec.Record(m_pszKind, Hex(m_cr));
        }
        CStyleObjectsFake& m_fake;
        const char* m_pszKind;
        uint32_t m_cr;
    };

    CStyleObjectsFake() {
        Set(&basetest::CToolkitPortFake::m_fnCreateStyleFont, [this](const std::string& strText) -> std::shared_ptr<CStyleFont> {
            m_rec.Record("CreateFont", strText);
            return std::make_shared<CFont>(*this, strText);
        });
        Set(&basetest::CToolkitPortFake::m_fnCreateStyleBrush, [this](uint32_t cr) -> std::shared_ptr<CStyleBrush> {
            m_rec.Record("CreateBrush", Hex(cr));
            return std::make_shared<CColored<CStyleBrush>>(*this, "DeleteBrush", cr);
        });
        Set(&basetest::CToolkitPortFake::m_fnCreateStylePen, [this](uint32_t cr) -> std::shared_ptr<CStylePen> {
            m_rec.Record("CreatePen", Hex(cr));
            return std::make_shared<CColored<CStylePen>>(*this, "DeletePen", cr);
        });
        Set(&basetest::CToolkitPortFake::m_fnStyleSysColor, [this](ESysColor which) { return m_sysColors.at(which); });
    }

    static std::string Hex(uint32_t cr) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%06x", cr);
        return sz;
    }
    // The font text a style font was made from; "" for none.
    static std::string TextOf(const CStyleFont* pFont) {
        auto* p = dynamic_cast<const CFont*>(pFont);
        return p ? p->m_strText : "";
    }
    // The colour an object was made with; 0 for none.
    template <class Base>
    static uint32_t ColorOf(const Base* pObject) {
        auto* p = dynamic_cast<const CColored<Base>*>(pObject);
        return p ? p->m_cr : 0;
    }

    int m_nLive = 0;
    std::map<ESysColor, uint32_t> m_sysColors{
        {ESysColor::ButtonFace, 0x101010},  {ESysColor::ButtonShadow, 0x202020},
        {ESysColor::ButtonHighlight, 0x303030}, {ESysColor::WindowFrame, 0x404040},
        {ESysColor::Menu, 0x505050},        {ESysColor::MenuText, 0x606060},
        {ESysColor::Highlight, 0x707070},   {ESysColor::HighlightText, 0x808080}};
};

}  // namespace toolkittest
