#pragma once

// Web addresses dragged onto the 3-D view from other programs, without a display: a plain-text
// "HTTP://" address without a query is held from the drag's entry to its drop, then placed as a
// thing of the room, or, when downloads are on and it names a path, offered in a small menu as a
// link or a fetched file. The window's drop target hands the text and the drop point here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/view/ViewMenu.h"

// The host and the path of a dropped address are each held in 512 characters with their end;
// a longer part refuses the address rather than cutting it into another one.
inline constexpr size_t kDroppedUrlPartMax = 511;

// The address split into host and path ("/..."); nothing when it is not an "HTTP://" address,
// holds a NUL or a part is too long.
std::optional<std::pair<std::string, std::string>> SplitDroppedUrl(const std::string& strUrl);
// Whether the drag's text is an address the view takes: "HTTP://" in any case, no "?" and no
// NUL.
bool AcceptsDroppedText(const std::string& strText);

enum class EDropEffect { None, Link, Base };

class CViewUrlDrop : public CPopupMenuSink {
public:
    explicit CViewUrlDrop(IViewMenuServices& services, std::function<bool()> fnVisiting)
        : m_services(services), m_fnVisiting(std::move(fnVisiting)) {}

    // The text the drag offers (nothing when it offers none).
    EDropEffect OnDragEnter(const std::optional<std::string>& text);
    EDropEffect OnDragOver();
    // False when the base handling takes the drop.
    bool OnDrop(const CUIPoint& at);
    int OnURLDropCommand(uint32_t nCommand);
    int OnMenuCommand(uint32_t nCommand) override { return OnURLDropCommand(nCommand); }
    void OnDragLeave() { m_held.reset(); }
    bool Holding() const { return m_held.has_value(); }

private:
    IViewMenuServices& m_services;
    std::function<bool()> m_fnVisiting;
    std::optional<std::string> m_held;
    CUIPoint m_point;
};
