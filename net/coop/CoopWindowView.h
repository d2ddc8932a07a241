#pragma once

// The window that shows a cooperation page. The cooperation layer keeps only window records
// (CoopWindow.h); the HTML window behind a record is made through the view factory that the
// window library installs, so that net stays free of windows. A record owns its view: the
// record's end destroys it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCoopWindowView {
public:
    virtual ~CCoopWindowView() = default;
    // Shows the page at the address with the title; a width or height of -1 leaves the
    // window's own size. False when no window could be made.
    virtual bool Open(const std::string& strTitle, const std::string& strUrl, int32_t nWidth,
                      int32_t nHeight) = 0;
    // Runs the text (a page statement) in the page; false when the page cannot take it.
    virtual bool Exec(const std::string& strText) = 0;
    // Closes the window without asking; the view is not used again.
    virtual void Destroy() = 0;
};

// What a view is made for. The view reaches its record only through the handle: its close
// request goes to CoopWindowConfirmClose, the page's texts to CoopWindowOnCommand, and the page
// map entry of its address is CoopPageMapSet (CoopWindow.h).
struct CCoopViewRequest {
    uint32_t hWindow = 0;         // the record's window handle
    int32_t nKind = 0;            // 1 manager window, 0 client window
    bool bHostRequested = false;  // a visitor's window opened at a host's request
};

// Makes the view of a record; null when none can be made (the record then has no window).
using CoopWindowViewFactory =
    std::function<std::unique_ptr<CCoopWindowView>(const CCoopViewRequest& request)>;
// Installs the factory (empty: none) and gives back the one it replaces.
CoopWindowViewFactory SetCoopWindowViewFactory(CoopWindowViewFactory fnFactory);
