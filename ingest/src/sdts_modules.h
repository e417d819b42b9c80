// The module files of an SDTS transfer and the lookups the conversion makes in them. Each
// lookup opens its module afresh, reads it from the start with an empty converter table and
// closes it again; every failure raises ModuleFailure with its text.
#pragma once
#include "iso8211/iso8211.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace ingest {

class ModuleFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file base + name ("/tmp/x/1234" + "IDEN.DDF"), its file name matched without regard to
// case in its folder; base + name itself when the folder holds no such file.
std::string ModulePath(const std::string &base, const std::string &name);

// The first subfield `mnemonic` of the first field named fieldName, in record order.
iso8211::Subfield FindModuleSubfield(const std::string &file, const std::string &fieldName,
                                     const std::string &mnemonic);
// Every subfield `mnemonic` of every field named fieldName, appended to list; their number.
size_t CollectModuleSubfields(const std::string &file, const std::string &fieldName,
                              const std::string &mnemonic, std::vector<iso8211::Subfield> *list);
// Every field whose mnemonic is the given one, appended to list; their number.
size_t CollectModuleFields(const std::string &file, const std::string &mnemonic,
                           std::vector<iso8211::Field> *list);

// The first subfield `mnemonic` of a field; ModuleFailure when it has none.
const iso8211::Subfield &SubfieldOf(const iso8211::Field &field, const std::string &mnemonic);

} // namespace ingest
