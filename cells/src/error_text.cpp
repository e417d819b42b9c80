// Parts of result codes and their texts from the message file beside the library.
#include "bvcells/bvcells.h"
#include "open_grid_table.h"
#include "twins.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace cells {

namespace {

constexpr char kMessageFile[] = "ovMessages.msg";
constexpr size_t kLineLimit = 255;
// Plain numbers carry no ApiErrorCode bits: nothing above the extended value's low bits.
constexpr int32_t kLastPlainNumber = 0xFFFF;

// One line with its line end, at most kLineLimit characters as the file's reader takes them;
// false at the end of the file.
bool NextLine(std::FILE *file, std::string *line) {
    char buffer[kLineLimit + 1];
    if (!std::fgets(buffer, sizeof buffer, file))
        return false;
    *line = buffer;
    // Messages keep LF line ends whichever ends the file was saved with.
    if (line->size() >= 2 && line->compare(line->size() - 2, 2, "\r\n") == 0)
        line->erase(line->size() - 2, 1);
    return true;
}

std::string Fallback(int32_t code) {
    return crt::Format("Selkarn Error #%d", code);
}

// The message numbered wanted, or nothing.
std::optional<std::string> MessageNumbered(long wanted) {
    std::FILE *file = std::fopen((ModuleDirectory() + kMessageFile).c_str(), "r");
    if (!file)
        return std::nullopt;
    std::string line, text;
    bool found = false;
    while (NextLine(file, &line)) {
        if (!found) {
            if (line.compare(0, 3, "^^^") != 0)
                continue;
            char *end = nullptr;
            long number = std::strtol(line.c_str() + 3, &end, 10);
            if (end == line.c_str() + 3 || number != wanted)
                continue;
            size_t blank = line.find(' ', 3);
            size_t start = blank == std::string::npos || blank > 256
                               ? std::min<size_t>(256, line.size())
                               : blank + 1;
            text = line.substr(start);
            found = true;
        } else {
            if (!line.empty() && line[0] == '^')
                break;
            text += line;
        }
    }
    std::fclose(file);
    if (!found)
        return std::nullopt;
    return text;
}

// Some engines return plain numbers above the twelve bits of a code's number (the
// reprojection's 4300 to 4327); such a number has a message of its own, and every other
// code is looked up by its number alone.
std::string MessageFor(int32_t code) {
    if (code > 0xFFF && code <= kLastPlainNumber)
        if (std::optional<std::string> text = MessageNumbered(code))
            return *text;
    std::optional<std::string> text = MessageNumbered(code & 0xFFF);
    return text ? *text : Fallback(code);
}

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API uint32_t ovGetErrorInfo(uint32_t code, int32_t part) {
    if (part == 0)
        return code & 0xFFF;
    if (part == 1)
        return (code >> 12) & 0x3FFF;
    return code >> 26;
}

BVCELLS_API ApiErrorCode ovGetErrorText(int32_t code, char *text) {
    if (!text)
        return 0;
    std::string message = MessageFor(code);
    size_t n = std::min<size_t>(message.size(), OV_ERROR_TEXT_SIZE - 1);
    std::memcpy(text, message.data(), n);
    text[n] = '\0';
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovGetErrorInfoStdCall, ovGetErrorInfo)
BVCELLS_TWIN(ovGetErrorTextStdCall, ovGetErrorText)
