/*
 * Finds the module files of a transfer and looks up fields and subfields in them. The two
 * collecting lookups share Walk, which feeds each field of a module to a callback, while the
 * single lookup has its own loop so that it can stop at the first match. No state is kept between
 * calls, so lookups may come in any order and each costs a new read of the file. Parser errors are
 * turned into ModuleFailure, which leaves callers one type to catch.
 */
#include "sdts_modules.h"

#include "reader_frame.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ingest {

namespace {

// unique_ptr calls its deleter for a non-null pointer only, so a failed opendir never reaches
// closedir.
struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};

bool IsRegularFile(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads every record of the module; visit sees each field. The reader's own failures become
// the lookup's.
void Walk(const std::string &file, const std::function<void(const iso8211::Field &)> &visit) {
    // Tested before the reader is built, so that a missing module and a folder of that name give
    // the same message. stat follows links, so a link to a regular file passes.
    if (!IsRegularFile(file))
        throw ModuleFailure("Couldn't open file " + file);
    try {
        iso8211::Reader reader(file);
        iso8211::Record record;
        while (reader.Next(&record))
            for (const iso8211::Field &field : record.fields)
                visit(field);
    } catch (const iso8211::Error &e) {
        throw ModuleFailure(e.what());
    }
}

} // namespace

std::string ModulePath(const std::string &base, const std::string &name) {
    const std::string wanted = FileNameOf(base) + name;
    // The folder keeps its final slash and can be joined directly: "/tmp/x/1234" gives "/tmp/x/",
    // and the name wanted there is "1234IDEN.DDF".
    const std::string folder = base.substr(0, base.size() - FileNameOf(base).size());
    const std::string exact = folder + wanted;
    if (IsRegularFile(exact))
        return exact;
    // A base without a folder part leaves folder empty, which opendir would reject, so the current
    // folder is listed instead.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return exact;
    // The first match in name order, so that the choice does not depend on the listing.
    std::vector<std::string> matches;
    while (const dirent *entry = ::readdir(dir.get()))
        if (::strcasecmp(entry->d_name, wanted.c_str()) == 0)
            matches.push_back(entry->d_name);
    std::sort(matches.begin(), matches.end());
    for (const std::string &m : matches)
        if (IsRegularFile(folder + m))
            return folder + m;
    // No regular file matched; the exact name is returned so that the lookup that follows fails
    // with a message naming the expected file.
    return exact;
}

iso8211::Subfield FindModuleSubfield(const std::string &file, const std::string &fieldName,
                                     const std::string &mnemonic) {
    if (!IsRegularFile(file))
        throw ModuleFailure("Couldn't open file " + file);
    try {
        iso8211::Reader reader(file);
        iso8211::Record record;
        while (reader.Next(&record))
            for (const iso8211::Field &field : record.fields)
                if (field.name == fieldName) {
                    // The match is returned as a copy, because record and its fields end with this
                    // function.
                    for (const iso8211::Subfield &s : field.subfields)
                        if (s.Mnemonic() == mnemonic)
                            return s;
                    // The first field of that name decides; a later one is not tried even if it
                    // holds the subfield.
                    throw ModuleFailure("Field " + fieldName + " does not contain a subfield " +
                                        mnemonic);
                }
    } catch (const iso8211::Error &e) {
        throw ModuleFailure(e.what());
    }
    throw ModuleFailure("Field " + fieldName + " is not found in the file " + file);
}

size_t CollectModuleSubfields(const std::string &file, const std::string &fieldName,
                              const std::string &mnemonic, std::vector<iso8211::Subfield> *list) {
    size_t n = 0;
    Walk(file, [&](const iso8211::Field &field) {
        if (field.name != fieldName)
            return;
        for (const iso8211::Subfield &s : field.subfields)
            if (s.Mnemonic() == mnemonic) {
                // Entries appended before a reader error stay in the list when the exception
                // leaves.
                list->push_back(s);
                ++n;
            }
    });
    // Subfields are counted, not fields, so this also fires when the field exists but none of its
    // occurrences has the subfield.
    if (n == 0)
        throw ModuleFailure("Field " + fieldName + " is not found in the file " + file);
    return n;
}

size_t CollectModuleFields(const std::string &file, const std::string &mnemonic,
                           std::vector<iso8211::Field> *list) {
    size_t n = 0;
    Walk(file, [&](const iso8211::Field &field) {
        if (field.mnemonic == mnemonic) {
            list->push_back(field);
            ++n;
        }
    });
    if (n == 0)
        throw ModuleFailure("No subfields " + mnemonic + " are found in the file " + file);
    return n;
}

// The reference points into field, so field must outlive it.
const iso8211::Subfield &SubfieldOf(const iso8211::Field &field, const std::string &mnemonic) {
    for (const iso8211::Subfield &s : field.subfields)
        if (s.Mnemonic() == mnemonic)
            return s;
    throw ModuleFailure("Field " + field.name + " does not contain a subfield " + mnemonic);
}

} // namespace ingest
