#include "app/view/ViewKeys.h"

#include <utility>

namespace {

ViewKeyStateFn& KeyState() {
    static ViewKeyStateFn fn;
    return fn;
}

}  // namespace

void SetViewKeyState(ViewKeyStateFn fn) { KeyState() = std::move(fn); }

bool ViewKeyHeld(uint32_t nVirtualKey) {
    const ViewKeyStateFn& fn = KeyState();
    return fn && fn(nVirtualKey);
}
