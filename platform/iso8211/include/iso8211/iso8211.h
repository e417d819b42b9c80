// A reader of ISO/IEC 8211 files: the data descriptive record (leader, directory, field
// controls, field names, array descriptors and format controls) and the data records after
// it, one at a time in file order, as fields of subfields with their values.
//
// Every length, offset and count read from a file is checked against the record that holds
// it before it is used; a damaged file raises Error and is never read outside its records.
// Binary subfields (format B) are decoded by a converter table from subfield mnemonic to a
// binary format, big-endian (two's complement integers, IEEE floating point).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace iso8211 {

// A file that cannot be opened or read, a damaged record, or a value read in a form its
// subfield does not have.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BinaryFormat : uint8_t {
    None,
    BI8, BI16, BI24, BI32,     // signed
    BUI8, BUI16, BUI24, BUI32, // unsigned
    BFP32, BFP64,              // IEEE floating point
};

// "BI8" ... "BFP64" as written (case and length exact); None for any other text.
BinaryFormat BinaryFormatNamed(std::string_view name);
// The bytes a value of the format takes; 0 for None.
size_t BinaryFormatBytes(BinaryFormat format);

// Subfield mnemonic to the binary format of its values.
using ConverterTable = std::map<std::string, BinaryFormat, std::less<>>;

// A subfield of a record read by Reader::Next views the reader's storage until the next
// call; a copy (of the subfield, or of its field or record) holds its own bytes.
class Subfield {
public:
    Subfield() = default;
    Subfield(const Subfield &other) { CopyFrom(other); }
    Subfield &operator=(const Subfield &other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    // Moves copy too: a moved view must not point into the storage it left.
    Subfield(Subfield &&other) { CopyFrom(other); }
    Subfield &operator=(Subfield &&other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    std::string_view Mnemonic() const { return mnemonic_; }
    // The format control's type: 'A' text, 'I' integer, 'R' or 'S' real, 'C' character bit
    // string, 'B' binary.
    char Format() const { return format_; }
    // The converter table's format for a binary subfield; None when the table has none.
    BinaryFormat Binary() const { return binary_; }
    // The value's bytes as stored, without a delimiter.
    std::string_view Bytes() const { return bytes_; }

    // Each raises Error when the subfield has another format or holds no value.
    std::string Text() const;    // A or C
    int64_t Integer() const;     // I: blanks around an optional sign and digits
    double Real() const;         // R or S, with '.' as the decimal point
    double Number() const;       // B, in the converter table's format

private:
    friend class Reader;
    void CopyFrom(const Subfield &other) {
        ownMnemonic_.assign(other.mnemonic_);
        ownBytes_.assign(other.bytes_);
        mnemonic_ = ownMnemonic_;
        bytes_ = ownBytes_;
        format_ = other.format_;
        binary_ = other.binary_;
    }
    [[noreturn]] void Fail(const char *what) const;

    std::string_view mnemonic_, bytes_;
    char format_ = 'A';
    BinaryFormat binary_ = BinaryFormat::None;
    std::string ownMnemonic_, ownBytes_;
};

struct Field {
    std::string mnemonic; // the field tag, e.g. "CVLS"
    std::string name;     // the field's name in the descriptive record
    std::vector<Subfield> subfields;
};

struct Record {
    std::vector<Field> fields;
};

struct FieldDefinition;

class Reader {
public:
    // Opens the file and reads its descriptive record; Error when it cannot.
    explicit Reader(const std::string &path, ConverterTable converters = {});
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next data record into *record (its storage is reused; its subfields view the
    // reader's storage until the next call); false at the end of the file. Error for a
    // damaged record; reading stops there.
    bool Next(Record *record);

private:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    struct Layout; // a record's directory, kept for records that reuse it

    void ReadDescriptiveRecord();
    const FieldDefinition &DefinitionOf(std::string_view tag) const;
    void ParseField(const FieldDefinition &definition, std::string_view data, Field *field) const;

    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    ConverterTable converters_;
    std::map<std::string, FieldDefinition, std::less<>> definitions_;
    std::unique_ptr<Layout> reused_; // set once a record asks for its directory to be reused
    std::string buffer_;
};

} // namespace iso8211
