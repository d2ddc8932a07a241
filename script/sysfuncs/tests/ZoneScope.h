#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace sysfunctest {

// A time zone of the test's choice (TZ) for the life of the object.
class CZone {
public:
    explicit CZone(const char* pszZone) {
        const char* p = std::getenv("TZ");
        m_bHad = p != nullptr;
        if (p) m_strSaved = p;
        setenv("TZ", pszZone, 1);
        tzset();
    }
    ~CZone() {
        if (m_bHad)
            setenv("TZ", m_strSaved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CZone(const CZone&) = delete;
    CZone& operator=(const CZone&) = delete;

private:
    bool m_bHad = false;
    std::string m_strSaved;
};

}  // namespace sysfunctest
