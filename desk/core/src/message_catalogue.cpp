// The message catalogue of the computation libraries: bvterra asks ovdesk for a text by
// catalogue number and falls back on its own copy of the same table when ovdesk is absent.
// Both read one table, bvterra's message_table.cpp, compiled into each library.
#include <cstring>
#include <string>

#include "message_table.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"

namespace {

constexpr size_t kResultSize = 2048;
char result[kResultSize];

// The longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
size_t WholeCharacters(const std::string &text, size_t max) {
    if (text.size() <= max)
        return text.size();
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

extern "C" OVDESK_API const char *ovStringTranslate(int32_t id) {
    std::memset(result, 0, kResultSize);
    try {
        const char *english = terra::OwnMessageText(id);
        if (!*english)
            return result;
        // Texts are kept in UTF-8 on this platform whatever the dictionary's language, so
        // the translated text needs no conversion of its own.
        std::string text = ovdesk::Tr(english);
        std::memcpy(result, text.data(), WholeCharacters(text, kResultSize - 1));
    } catch (...) {
        result[0] = '\0';
    }
    return result;
}
