#pragma once

// Field-by-field reading and writing of the mesh archives. The reader knows how many bytes
// the file still holds, so a count is checked before anything is allocated for it, and a
// short read throws the file class's exception as a failed read would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/File.h"

class CMeshReader {
public:
    // A buffered reader reads ahead of the caller, so the file's position is only its own
    // while it is unbuffered.
    explicit CMeshReader(platform::File& file, bool bBuffered = false);

    uint64_t Left() const { return m_nLeft; }
    // After the file was moved or written behind the reader's back.
    void Resync();
    // Throws EndOfFile when fewer than nCount bytes remain.
    void Need(uint64_t nCount) const;
    void Bytes(void* pOut, size_t nCount);
    int32_t I32();
    // A number that is not finite reads as 0 (FiniteOrZero).
    float F32();
    // Reads up to 4 bytes; false (and nothing consumed beyond them) when fewer were there.
    bool TryI32(int32_t& nOut);
    // A count of records of nRecordBytes each that the rest of the file must hold.
    int32_t Count(uint64_t nRecordBytes);
    [[noreturn]] void Fail(platform::EFileCause cause) const;

private:
    platform::File& m_file;
    uint64_t m_nLeft = 0;  // bytes the caller has not consumed yet
    bool m_bBuffered;
    std::vector<uint8_t> m_buffer;
    size_t m_nAt = 0;
    size_t m_nEnd = 0;
};

class CMeshWriter {
public:
    explicit CMeshWriter(platform::File& file) : m_file(file) {}
    void I32(int32_t n);
    void F32(float f);
    void Bytes(const void* p, size_t nCount) { m_file.Write(p, nCount); }

private:
    platform::File& m_file;
};

// 1 when fn ran through; a file problem is reported with the file's path and gives 0.
void ReportFileProblem(const platform::FileException& e, const platform::File& file);
template <typename Fn>
int32_t WithFileProblemReport(platform::File& file, Fn fn) {
    try {
        fn();
        return 1;
    } catch (const platform::FileException& e) {
        ReportFileProblem(e, file);
        return 0;
    }
}
