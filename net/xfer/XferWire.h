#pragma once

// The file-transfer line protocol's texts: the request line a client sends, its reading on the
// server, and the lines both sides read before the content (status, date, size, checksum). One
// connection carries one file; the content runs from after the checksum line to the close.
// Line reads take at most 511 characters and stop after the first CR LF; whatever came behind it
// stays for the next read or the content.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr size_t kXferLineMax = 511;
// The client formats its request into this many bytes, the terminating zero included.
inline constexpr size_t kXferRequestBuffer = 512;
inline constexpr size_t kXferUserMax = 32;
inline constexpr size_t kXferNameMax = 260;
inline constexpr size_t kXferAliasMax = 1024;
inline constexpr char kXferAccepted[] = "200\r\n";
inline constexpr char kXferForbidden[] = "403";
inline constexpr char kXferNotFound[] = "404";
inline constexpr char kXferBadRequest[] = "406";
inline constexpr char kXferTooMany[] = "501";

// "R\user\name\r\n" (by name) and "V\user\handle\r\n" (by file-thing handle).
std::string FormatXferGetRequest(std::string_view strUser, std::string_view strName);
std::string FormatXferHandleRequest(std::string_view strUser, int32_t nHandle);
// "S\user\name.ext\alias\r\n", or without "\alias" when the alias is empty. strFileName is the
// base name with its extension, no folder.
std::string FormatXferSendRequest(std::string_view strUser, std::string_view strFileName,
                                  std::string_view strAlias);

struct CXferRequest {
    char cCommand = 0;
    std::string strUser;   // at most kXferUserMax characters
    std::string strName;   // R and S: the file name, at most kXferNameMax; V: the handle's text
    int32_t nHandle = -1;  // V only
    std::string strAlias;  // S only, at most kXferAliasMax; empty when not sent
};
// Splits a request line at "\", CR and LF (runs count as one, so no field can be empty). False
// when the command, user or name is missing, or a V request names no live file-thing handle.
// Does not consume the handle: the server takes it once it knows the peer may have it.
bool ParseXferRequest(std::string_view strLine, CXferRequest& request);

// A name the server may join to a folder: no "..", no folder or drive separator, no control
// character, not empty.
bool IsPlainXferName(std::string_view strName);

// Receives up to n bytes into the buffer: the count, 0 when the peer closed, negative on an error
// or time-out.
using XferReceiveFn = std::function<int(void* pBuf, size_t nSize)>;

// Reads lines and hands back what came behind the last line, so the content keeps its first bytes.
class CXferLineReader {
public:
    explicit CXferLineReader(XferReceiveFn fnReceive) : m_fnReceive(std::move(fnReceive)) {}
    // At most kXferLineMax characters up to and including the first CR LF; when the peer closes
    // or fails first, what came so far (empty: nothing came).
    std::string ReadLine();
    // Bytes already received and not yet read as a line; empties the store.
    std::string TakePending();
    // Receives more: from the store first, then from the connection.
    int Receive(void* pBuf, size_t nSize);

private:
    XferReceiveFn m_fnReceive;
    std::string m_strPending;
    bool m_bClosed = false;
};

// The line without its trailing CR and LF characters.
std::string_view StripLineEnd(std::string_view strLine);

// The head of a content: the date, size and checksum lines.
struct CXferHead {
    std::string strDate;  // the date line without its line end
    uint64_t nFileTime = 0;
    int32_t nSize = 0;
    int32_t nChecksum = 0;
};
enum class EXferHeadResult { Ok, NoResponse, BadDate };
// Reads the three lines of a content's head. NoResponse when a line did not come.
EXferHeadResult ReadXferHead(CXferLineReader& reader, CXferHead& head);
// The decimal number at the start of a line as the reader of the size and checksum takes it:
// leading blanks, a sign, digits; 0 without digits; clamped to 32 bits.
int32_t XferLineNumber(std::string_view strLine);
// The head a sender writes: date text, CR LF, "size\r\n0\r\n".
std::string FormatXferHead(std::string_view strDate, int32_t nSize);
