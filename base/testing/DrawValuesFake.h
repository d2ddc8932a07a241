#pragma once

// The program-wide drawing values for the life of the object: the defaults changed by the test,
// and the previous set put back at the end.
#include <memory>

#include "base/image/DrawValues.h"

namespace basetest {

class CDrawValuesFake {
public:
    explicit CDrawValuesFake(CDrawValues values = {})
        : m_prev(SetDrawValues(std::make_shared<const CDrawValues>(std::move(values)))) {}
    ~CDrawValuesFake() { SetDrawValues(std::move(m_prev)); }
    CDrawValuesFake(const CDrawValuesFake&) = delete;
    CDrawValuesFake& operator=(const CDrawValuesFake&) = delete;

    // Installs a changed set, as a style load does.
    void Replace(CDrawValues values) { SetDrawValues(std::make_shared<const CDrawValues>(std::move(values))); }

private:
    std::shared_ptr<const CDrawValues> m_prev;
};

}  // namespace basetest
