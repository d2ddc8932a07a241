#include "platform/files/FileType.h"

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/Text1252.h"

namespace platform {

namespace {

struct CGFree {
    void operator()(void* p) const { g_free(p); }
};
using CGText = std::unique_ptr<char, CGFree>;

std::mutex IconNamesLock;
std::vector<std::string> IconNames;

// The content type guessed from a name that ends in the extension; nothing when only the
// fallback type comes back.
CGText ContentTypeOf(std::string_view ext) {
    if (ext.empty()) return nullptr;
    std::string strName = "x" + AnsiToUtf8(ext);
    gboolean bUncertain = FALSE;
    CGText type(g_content_type_guess(strName.c_str(), nullptr, 0, &bUncertain));
    if (!type || bUncertain) return nullptr;
    return type;
}

}  // namespace

std::optional<std::string> FileTypeDescription(std::string_view ext) {
    CGText type = ContentTypeOf(ext);
    if (!type) return std::nullopt;
    CGText description(g_content_type_get_description(type.get()));
    if (!description || !*description) return std::nullopt;
    return Utf8ToAnsi(description.get());
}

int FileTypeIconIndex(std::string_view ext) {
    CGText type = ContentTypeOf(ext);
    CGText icon(type ? g_content_type_get_generic_icon_name(type.get()) : nullptr);
    std::string strName = icon ? icon.get() : "text-x-generic";
    std::lock_guard lock(IconNamesLock);
    for (size_t i = 0; i < IconNames.size(); ++i)
        if (IconNames[i] == strName) return int(i);
    IconNames.push_back(std::move(strName));
    return int(IconNames.size() - 1);
}

std::string FileTypeIconName(int nIndex) {
    std::lock_guard lock(IconNamesLock);
    if (nIndex < 0 || size_t(nIndex) >= IconNames.size()) return {};
    return IconNames[size_t(nIndex)];
}

}  // namespace platform
