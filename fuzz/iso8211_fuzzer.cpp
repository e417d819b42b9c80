// An ISO 8211 module into the record reader: every record, and every value of every subfield
// in each form it may be asked for, with a converter for every binary mnemonic.
#include "fuzz_support.h"
#include "iso8211/iso8211.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    const std::string path = scratch.Path("MODULE.DDF");
    if (!ovfuzz::WriteFile(path, data, size))
        return 0;
    // The widths SDTS transfers use, so that the binary decoders are reached.
    const iso8211::ConverterTable converters = {
        {"ELEVATION", iso8211::BinaryFormat::BI16}, {"X", iso8211::BinaryFormat::BI32},
        {"Y", iso8211::BinaryFormat::BI32},         {"E", iso8211::BinaryFormat::BFP32},
        {"V", iso8211::BinaryFormat::BUI24},        {"D", iso8211::BinaryFormat::BFP64}};
    try {
        iso8211::Reader reader(path, converters);
        iso8211::Record record;
        double sink = 0;
        for (int n = 0; n < 100000 && reader.Next(&record); ++n)
            for (const iso8211::Field &field : record.fields)
                for (const iso8211::Subfield &s : field.subfields) {
                    try {
                        switch (s.Format()) {
                        case 'I':
                            sink += double(s.Integer());
                            break;
                        case 'R':
                        case 'S':
                            sink += s.Real();
                            break;
                        case 'B':
                            sink += s.Number();
                            break;
                        default:
                            sink += double(s.Text().size());
                        }
                    } catch (const iso8211::Error &) {
                    }
                }
        (void)sink;
    } catch (const iso8211::Error &) {
    }
    return 0;
}
