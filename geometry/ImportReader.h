#pragma once

// The character reader of the mesh import: the text files of modelling exports are read through
// a 60000-byte buffer, searched for keywords and cut into tokens and numbers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ports/WaitCursor.h"
#include "platform/files/File.h"

// The module name and line of the import's non-fatal reports.
inline constexpr char kImportModule[] = "Vh_imp";
inline constexpr int kImportReadErrorLine = 956;
inline constexpr int kImportReadErrorString = 513;

class CImportReader {
public:
    static constexpr int32_t kBufferSize = 60000;
    // Longest tokens of the numbers.
    static constexpr size_t kIntChars = 14;
    static constexpr size_t kFloatChars = 29;

    explicit CImportReader(platform::File& file);

    // The next character read refills the buffer from the file's position.
    void Reset();
    // 1 and the next character, or 0 at the end of the file. A read error is reported once
    // (module Vh_imp, line 956, string 513) and ends reading for good.
    int ReadChar(char& c);
    // The file position of the next character.
    int64_t FilePosition() const { return m_nBufferPosition + m_nIndex; }
    // Reads past the keyword (a-z matched without case; a mismatch restarts the match with the
    // current character). 0 when the file ends first.
    int SeekKeyword(const char* pszKeyword);
    // Skips white space and collects up to a comma, white space or the file's end, at most
    // nSize - 1 characters. 0 when the file ended before or while reading the token.
    int ReadToken(std::string& strToken, size_t nSize);
    // A decimal integer or a number of the program's notation from the next token; 0 when the
    // token is missing or is no number.
    int ReadInt(int32_t& n);
    int ReadFloat(double& d);
    // The text between the next two double quotes, at most nSize - 1 characters; 0 when the
    // file ends first or the text is longer.
    int ReadQuoted(std::string& strText, size_t nSize);

    bool ReadFailed() const { return m_bFailed; }

private:
    platform::File& m_file;
    std::unique_ptr<char[]> m_pBuffer;
    int32_t m_nFill = kBufferSize;
    int32_t m_nIndex = kBufferSize;
    int64_t m_nBufferPosition = 0;
    bool m_bFailed = false;
};

// Opens an import file (a path the user chose) for reading; string 510 with the path when it
// cannot be opened.
bool OpenImportFile(const std::string& strPath, platform::File& file);

// The wait cursor while an import file is read.
using CImportBusyCursor = CWaitCursor;

// Whether a number read from a file can be a coordinate: points are kept in floats, and an
// infinite one would make every size and normal of the mesh meaningless.
bool IsImportNumber(double d);

struct CImportObjectMark;
// The objects of an import file: after each keyword, fnName reads the object's name (false ends
// the scan); the names become atoms, positions those after the names. A file that cannot be
// opened is reported (string 510).
std::vector<CImportObjectMark> ScanImportFile(
    const std::string& strPath, const char* pszKeyword,
    const std::function<bool(CImportReader& reader, std::string& strName)>& fnName);

// White space as the C library's isspace sees it in the C locale.
inline bool IsImportSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
