#pragma once

#include <cstddef>

namespace platform {

// A range of address space reserved up front and backed by memory in steps, so that what lives
// in it never moves while it grows. Pages read as zero when first committed and again after a
// decommit. Move-only; the range is released with its owner.
class CVirtualRange {
public:
    CVirtualRange() = default;
    // Reserves nBytes (rounded up to whole pages); Reserved() tells whether it worked.
    explicit CVirtualRange(size_t nBytes);
    ~CVirtualRange();
    CVirtualRange(CVirtualRange&& other) noexcept;
    CVirtualRange& operator=(CVirtualRange&& other) noexcept;
    CVirtualRange(const CVirtualRange&) = delete;
    CVirtualRange& operator=(const CVirtualRange&) = delete;

    bool Reserved() const { return m_pBase != nullptr; }
    void* Base() const { return m_pBase; }
    size_t Size() const { return m_nSize; }

    // Makes [Base, Base + nBytes) readable and writable (nBytes rounded up to whole pages);
    // false when nBytes exceeds the reservation or the system refuses.
    bool Commit(size_t nBytes);
    // Makes [Base, Base + nBytes) inaccessible again (nBytes rounded up to whole pages): a guard
    // below memory that is used from the top down.
    bool Guard(size_t nBytes);
    // Gives the memory of [Base + nFrom, end) back; the range stays reserved. nFrom is rounded
    // up to a whole page.
    bool Decommit(size_t nFrom = 0);
    // Asks for large pages (2 MB where the system has them) over [Base + nFrom, end): a range
    // filled a megabyte at a time then takes a page fault per large page, not per 4 KB. Only a
    // hint: false when the system refuses it, and the range works as before.
    bool AdviseLargePages(size_t nFrom);
    // Gives the whole range back to the system.
    void Release();

private:
    void* m_pBase = nullptr;
    size_t m_nSize = 0;
};

// The host's page size.
size_t PageSize();

}  // namespace platform
