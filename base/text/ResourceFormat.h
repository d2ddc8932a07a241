#pragma once

// Messages made from translated resource formats.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// A resource format (pszDefault when missing) filled with texts: only "%s" takes one, in order,
// and "%%" gives "%", so a translated format can never read what was not given.
std::string FormatResourceTexts(uint32_t nFormat, const char* pszDefault,
                                std::initializer_list<std::string_view> texts);
