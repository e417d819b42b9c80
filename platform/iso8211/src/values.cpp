// The values of subfields: text, integers, reals and the big-endian binary formats.
#include "iso8211/iso8211.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace iso8211 {

namespace {

struct NamedFormat {
    const char *name;
    BinaryFormat format;
};

// BinaryFormatNamed searches this table by exact name, so "bi16" is not found. A format added here
// also needs its size in BinaryFormatBytes and, unless it is unsigned, a case in Number.
constexpr NamedFormat kFormats[] = {
    {"BI8", BinaryFormat::BI8},     {"BI16", BinaryFormat::BI16},   {"BI24", BinaryFormat::BI24},
    {"BI32", BinaryFormat::BI32},   {"BUI8", BinaryFormat::BUI8},   {"BUI16", BinaryFormat::BUI16},
    {"BUI24", BinaryFormat::BUI24}, {"BUI32", BinaryFormat::BUI32}, {"BFP32", BinaryFormat::BFP32},
    {"BFP64", BinaryFormat::BFP64},
};

// Strips blanks only, not tabs or other white space. A value of nothing but blanks becomes empty,
// which Integer and Real refuse.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

uint64_t BigEndian(std::string_view bytes) {
    uint64_t v = 0;
    // The unsigned type matters: a signed char of 0xFF would set all the higher bits. The bytes
    // 0x12 0x34 give 0x1234.
    for (unsigned char b : bytes)
        v = (v << 8) | b;
    return v;
}

} // namespace

BinaryFormat BinaryFormatNamed(std::string_view name) {
    for (const NamedFormat &f : kFormats)
        if (name == f.name)
            return f.format;
    return BinaryFormat::None;
}

size_t BinaryFormatBytes(BinaryFormat format) {
    switch (format) {
    case BinaryFormat::BI8:
    case BinaryFormat::BUI8:
        return 1;
    case BinaryFormat::BI16:
    case BinaryFormat::BUI16:
        return 2;
    case BinaryFormat::BI24:
    case BinaryFormat::BUI24:
        return 3;
    case BinaryFormat::BI32:
    case BinaryFormat::BUI32:
    case BinaryFormat::BFP32:
        return 4;
    case BinaryFormat::BFP64:
        return 8;
    // None has no size; Number takes the 0 as the sign that no converter was given.
    default:
        return 0;
    }
}

void Subfield::Fail(const char *what) const {
    throw Error("subfield " + std::string(mnemonic_) + " " + what);
}

std::string Subfield::Text() const {
    if (format_ != 'A' && format_ != 'C')
        Fail("is not text");
    return std::string(bytes_);
}

int64_t Subfield::Integer() const {
    if (format_ != 'I')
        Fail("is not an integer");
    std::string_view text = TrimBlanks(bytes_);
    // std::from_chars takes a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "12x" is refused rather than read as 12. A number too large for
    // int64_t comes back as an error code.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        Fail("holds no integer");
    return value;
}

double Subfield::Real() const {
    if (format_ != 'R' && format_ != 'S')
        Fail("is not a real number");
    // Same steps as in Integer; from_chars also reads an exponent, so " 2.5E3" gives 2500, and it
    // does not depend on the locale.
    std::string_view text = TrimBlanks(bytes_);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        Fail("holds no real number");
    return value;
}

// The width in the file and the format from the converter table come from different sources, so
// they are compared before any byte is interpreted. Integers of up to 32 bits fit a double
// exactly.
double Subfield::Number() const {
    if (format_ != 'B')
        Fail("is not binary");
    const size_t bytes = BinaryFormatBytes(binary_);
    if (bytes == 0)
        Fail("has no binary format");
    if (bytes != bytes_.size())
        Fail("does not have the width of its binary format");
    const uint64_t raw = BigEndian(bytes_);
    const unsigned bits = unsigned(bytes * 8);
    switch (binary_) {
    case BinaryFormat::BI8:
    case BinaryFormat::BI16:
    case BinaryFormat::BI24:
    case BinaryFormat::BI32: {
        // Two's complement of the format's width.
        const uint64_t sign = uint64_t(1) << (bits - 1);
        // Flipping the sign bit and subtracting its weight extends the sign. For BI16 and 0x8001,
        // sign is 0x8000, the flip gives 1, and 1 - 32768 is -32767.
        return double(int64_t(raw ^ sign) - int64_t(sign));
    }
    case BinaryFormat::BFP32: {
        // Narrowed first, so that memcpy copies the four bytes that hold the value whatever the
        // byte order of the host.
        const uint32_t word = uint32_t(raw);
        float f;
        std::memcpy(&f, &word, sizeof f);
        return f;
    }
    case BinaryFormat::BFP64: {
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    }
    default:
        // Only the unsigned formats come here, since None was refused by its size of 0.
        return double(raw);
    }
}

} // namespace iso8211
