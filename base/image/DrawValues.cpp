/*
 * Keeps one current set of drawing values behind a lock and hands out shared pointers to it, so a
 * replaced set lives until its last holder lets go; null restores the defaults.
 */
#include "base/image/DrawValues.h"

#include <mutex>

namespace {

std::mutex g_valuesLock;
std::shared_ptr<const CDrawValues>& Current() {
    static std::shared_ptr<const CDrawValues> pValues = std::make_shared<const CDrawValues>();
    return pValues;
}

}  // namespace

std::shared_ptr<const CDrawValues> SetDrawValues(std::shared_ptr<const CDrawValues> pValues) {
    if (!pValues) pValues = std::make_shared<const CDrawValues>();
    std::lock_guard lock(g_valuesLock);
    std::swap(Current(), pValues);
    return pValues;
}

std::shared_ptr<const CDrawValues> DrawValues() {
    std::lock_guard lock(g_valuesLock);
    return Current();
}
