#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/AppException.h"

// Error reports and message boxes. Every report goes to the trace log; a box is shown through
// the user-interface toolkit's hook (AppHooks.h), and never in zombie mode.

// Box types and answers keep the platform's numbers: scripts and the toolkit pass them on.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The box types the reports use.
inline constexpr uint32_t kErrorBox = MB_ICONERROR | MB_SETFOREGROUND;                 // 0x10010
inline constexpr uint32_t kAppOkBox = MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND;  // 0x12010
inline constexpr uint32_t kAppAbortRetryIgnoreBox = kAppOkBox | MB_ABORTRETRYIGNORE;   // 0x12012
inline constexpr uint32_t kQuestionBox =
    MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND;  // 0x12024

// Set by StgErrorBox and AppErrorBox, never cleared: from then on AppMessageBox shows boxes
// even with ShowInternal off.
extern std::atomic<bool> BoxesForced;
// The frame timer may run (cleared while a box is up).
extern std::atomic<bool> MainTimerAllowed;

// Shows a box while zombie mode is off and the main view exists; otherwise writes
// "MessageBox(): Caption: %s Text: %s\n", beeps and answers IDYES. The frame timer stops
// meanwhile.
int ShowMessageBox(const char* pszText, const char* pszCaption, uint32_t nType);
// Stops the frame timer; answers whether it was running.
bool SuspendMainTimer();
// Starts it again as it was, unless the program is exiting.
void ResumeMainTimer(bool bWasRunning);
int QuestionBox(const char* pszText);

// The typed report: "?" leads an Information text, ":" a Warning, anything else an error
// captioned with the source file and line; "." after that asks for an OK box only. A report
// that may not be shown, or answered with Abort, raises the fatal program exception, except a
// "." report, which answers IDABORT without a box.
int AppMessageBox(const char* pszText, const char* pszFile, int nLine);
// A file error: name, the error code (0: the thread's last error) with the system's text.
int AppErrorBox(const char* pszName, const char* pszFile, int nLine, uint32_t nError, bool bOkOnly);
// A storage error by its result code; answers 1 for a success code, else 0 after the report.
int StgErrorBox(uint32_t nResult, const char* pszName, const char* pszFile, int nLine,
                bool bButtons);
// The text of the table for a result code; an invalid name is described by the name itself.
std::string StgErrorText(uint32_t nResult, const char* pszName);
// An element name of structured storage: not empty, shorter than 32 characters, none of / \ : !
bool IsValidNameText(const char* pszName);

// The exception's name for reports. Async-signal-safe without a buffer. With one it also
// formats "%s 0x%p (0x%p)" (name, accessed address, code) for an access violation, else
// "%s (0x%p)" (name, code), there.
const char* ExceptionName(const CExceptionRecord& record, char* pszBuf = nullptr, size_t nSize = 0);

// A resource string as the format of the given arguments ('s' a text, 'd' a 32-bit integer, in
// order); nothing when the pack lacks it or its conversions would take other arguments.
std::optional<std::string> ResourceFormat(int nId, std::string_view kinds);

// The error family: a trace line, then a box with the resource string (or a text naming the
// number) in the user-interface language. FatalAppError raises SIGABRT after its box.
int FatalAppError(const char* pszFile, int nLine, int nId);
int AppError(const char* pszFile, int nLine, int nId);
int AppErrorStr(const char* pszFile, int nLine, const char* pszText);
int ErrorCode(int nId);
int ErrorStr(const char* pszText, int nId);
int ErrorStr2(const char* pszText1, const char* pszText2, int nId);
int ErrorNum(int nNumber, int nId);
