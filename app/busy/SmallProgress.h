#pragma once

// The small progress dialog (template 175): a modeless dialog of the main thread with a caption
// (control 1240) and a bar (1313) of 0 to 100. Only one is open at a time. Display-free: the
// windowed start installs the maker of its window; without it nothing opens.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

inline constexpr uint32_t kSmallProgressTemplate = 175;
inline constexpr int kSmallProgressCaptionId = 1240;
inline constexpr int kSmallProgressBarId = 1313;
// The caption shown when none is given.
inline constexpr uint32_t kSmallProgressCaptionString = 1240;

class ISmallProgressWindow {
public:
    virtual ~ISmallProgressWindow() = default;
    // Whether the template gave the bar.
    virtual bool HasBar() = 0;
    virtual void SetPos(int32_t nPercent) = 0;
};

// Makes and shows the dialog with the caption; null when its creation failed. The window goes
// with its object.
using SmallProgressMaker = std::function<std::unique_ptr<ISmallProgressWindow>(const std::string&)>;
void SetSmallProgressMaker(SmallProgressMaker fnMake);

// Main thread. The open dialog goes first; true also when the new one could not be made.
bool OpenSmallProgressDlg(const std::string& strCaption);
// False without an open dialog or bar.
bool SetSmallProgressPos(int32_t nPercent);
void CloseSmallProgressDlg();
bool SmallProgressOpen();
