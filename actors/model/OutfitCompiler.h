#pragma once

// The outfit compiler: an outfit description text dresses every part of a skeleton template,
// and each of its outfits becomes an outfit item in the agency (a default outfit also the
// graphics descriptor item of each part). Errors are shown in a box captioned "Outfit
// Compiler". Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CTemplate;

// Description files above this length are refused.
inline constexpr size_t kOutfitFileMax = 2'000'000;

// Compiles every outfit of the description file: 1 when all were compiled and stored, 0 after
// an error (outfits stored before it stay). A missing or empty file gives 0 without a message.
int CreateOutfit(const std::string& strPath);
// The same over a text in memory, for callers that hold one.
int CreateOutfitFromText(const std::string& strText);
// The compilation itself with the template named by the text found by fnTemplate (null for an
// unknown name), so that the parser can be driven without a source store.
using OutfitTemplateLookup = std::function<std::shared_ptr<const CTemplate>(const std::string&)>;
int CompileOutfitText(std::string_view text, const OutfitTemplateLookup& fnTemplate);
