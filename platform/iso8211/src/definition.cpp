/*
 * Turns the descriptive bytes of one field into a FieldDefinition. What follows the field controls
 * is split at unit terminators into the name, the array descriptor and the format controls. The
 * descriptor gives the mnemonics, ParseFormatControls gives the formats, and the two are paired by
 * position. The result owns its strings, so it outlives the record buffer that the input views
 * point into.
 */
#include "definition.h"

#include "leader.h"

namespace iso8211 {

namespace {

// Empty parts are kept: "A!!B" gives "A", "" and "B". Even an empty text gives one part, so
// parts[0] exists for every caller. The parts are views into text.
std::vector<std::string_view> Split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

FieldDefinition ParseDefinition(std::string tag, std::string_view data, size_t controlLength,
                                const ConverterTable &converters) {
    if (!data.empty() && data.back() == kFieldTerminator)
        data.remove_suffix(1);
    // Keeps the substr below from starting past the end of the data.
    if (data.size() < controlLength)
        throw Error("the definition of field " + tag + " is shorter than its field controls");
    FieldDefinition d;
    d.tag = std::move(tag);
    std::vector<std::string_view> parts = Split(data.substr(controlLength), kUnitTerminator);
    d.name = std::string(parts[0]);
    std::string_view descriptor = parts.size() > 1 ? parts[1] : std::string_view();
    std::string_view controls = parts.size() > 2 ? parts[2] : std::string_view();

    if (!descriptor.empty() && descriptor[0] == '*') {
        d.repeating = true;
        descriptor.remove_prefix(1);
    }
    std::vector<std::string_view> mnemonics;
    if (!descriptor.empty()) {
        if (descriptor[0] >= '0' && descriptor[0] <= '9')
            throw Error("the array dimensions of field " + d.tag + " are not read");
        mnemonics = Split(descriptor, '!');
    }
    FormatList formats;
    if (!controls.empty())
        formats = ParseFormatControls(controls);
    else
        formats.lastGroup = 0;

    if (mnemonics.empty()) {
        // An elementary field: one value without a name.
        SubfieldSpec spec;
        if (!formats.items.empty())
            spec.format = formats.items[0];
        d.subfields.push_back(spec);
        d.repeating = false;
        return d;
    }
    const std::vector<FormatItem> &items = formats.items;
    if (items.empty() && !controls.empty())
        throw Error("the format controls of field " + d.tag + " give no subfield");
    d.subfields.resize(mnemonics.size());
    for (size_t i = 0; i < mnemonics.size(); ++i) {
        SubfieldSpec &spec = d.subfields[i];
        spec.mnemonic = std::string(mnemonics[i]);
        if (items.empty()) {
            spec.format = FormatItem{}; // no controls: delimited text
        } else if (i < items.size()) {
            spec.format = items[i];
        } else if (formats.lastGroup < items.size()) {
            // More subfields than items: walk round the last group. For "(A,(I,R))" items has 3
            // entries and lastGroup is 1, so group is 2 and subfields 3, 4 and 5 take items 1, 2
            // and 1.
            const size_t group = items.size() - formats.lastGroup;
            spec.format = items[formats.lastGroup + (i - items.size()) % group];
        } else {
            throw Error("field " + d.tag + " has more subfields than format controls");
        }
        auto converter = converters.find(spec.mnemonic);
        if (converter != converters.end())
            spec.binary = converter->second;
    }
    for (const SubfieldSpec &spec : d.subfields) {
        // A single delimited subfield makes the group size unknown. The 0 sends the reader to its
        // value-by-value walk.
        if (spec.format.width == 0) {
            d.fixedGroupBytes = 0;
            break;
        }
        d.fixedGroupBytes += spec.format.width;
    }
    return d;
}

} // namespace iso8211
