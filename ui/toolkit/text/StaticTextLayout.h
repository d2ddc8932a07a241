#pragma once

// The lines of a static text drawn word-wrapped into a width, as the platform's static controls
// break them. Display-free: the width of a piece of text comes from the caller.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TextWidthFn = std::function<int32_t(std::string_view)>;

// Lines end at "\n" (a "\r" before it goes too) and between words where the next word would
// pass cx; a word wider than cx stands on a line of its own, cut by the clip. The blanks at a
// break are dropped, those at the start of a paragraph kept.
std::vector<std::string> WrapStaticText(std::string_view strText, int32_t cx,
                                        const TextWidthFn& fnWidth);
// The text with its mnemonic markers taken out: "&&" shows one "&", a single "&" none.
std::string StripMnemonics(std::string_view strText);
