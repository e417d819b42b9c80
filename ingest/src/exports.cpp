// The importer's exports: the import types, the reader list and the walk over it, the
// callback adapter, and the library's start.
#include "grid_writer.h"
#include "reader_frame.h"
#include "reader_list.h"

#include "ovwin/module.h"

#include <algorithm>
#include <iterator>

namespace ingest {

namespace {

// One row for each import type. typeId is the key that ovGetImpTypeName searches for, and name
// goes out as a pointer to a literal, so callers must not free it.
struct ImportType {
    uint32_t typeId;
    ImportReader reader;
    uint32_t stringId;
    const char *name;
};

// ovGetImpTypes lists the ids in this row order. They are not sorted and 10 is absent, so an id
// must never serve as an index.
const ImportType kImportTypes[] = {
    {1, ReadUsgsDem, 205, "USGS DEM"},
    {8, ReadAsciiGrid, 206, "ASCII Import"},
    {4, ReadCrc500, 207, "CRC 500-metre"},
    {7, ReadMona, 212, "MONA"},
    {3, ReadDted, 208, "DTED"},
    {6, ReadGscText, 210, "GSC text"},
    {9, ReadSwedish, 214, "Swedish"},
    {12, ReadMig, 211, "MapInfo MIG"},
    {11, ReadOsNtf, 213, "Ordnance Survey"},
    {5, ReadGeoSoft, 209, "GeoSoft"},
    {2, ReadSdts, 215, "SDTS"},
};

// The order in which a file is offered; the Swedish reader is typed but not offered.
const ImportReader kBuiltInReaders[] = {
    ReadUsgsDem, ReadAsciiGrid, ReadCrc500, ReadDted,  ReadGeoSoft,
    ReadGscText, ReadMig,       ReadMona,   ReadOsNtf, ReadSdts,
};

constexpr uint32_t kWordCodeMask = IMPORT_CODE_MASK;

// 0x103: a binary header too short for the reader, so the file is not its kind either.
constexpr uint32_t kShortHeader = 0x103u;

// Three codes hand the file to the next reader; any other code, success included, ends the walk.
// The mask comes first so that bits outside it do not affect the comparison.
bool WalkGoesOn(uint32_t word) {
    const uint32_t code = word & kWordCodeMask;
    return code == IMPORT_NOT_MINE || code == IMPORT_CANNOT_OPEN || code == kShortHeader;
}

} // namespace

// A reader added again keeps its first place, so repeated registration does not change the order
// of the walk. Null is ignored.
void ReaderList::Add(ImportReader reader) {
    if (reader && std::find(readers_.begin(), readers_.end(), reader) == readers_.end())
        readers_.push_back(reader);
}

// Offers the file to the readers in the order they were added. When all of them decline, the
// result is the last reader's word; IMPORT_NO_READER is the answer for an empty list.
uint32_t ReaderList::Walk(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                          const char *outputName, ImportCallback callback, void *context) const {
    uint32_t word = IMPORT_NO_READER;
    // The C exports call this walk, so an exception from a reader has to end here.
    try {
        for (ImportReader reader : readers_) {
            word =
                static_cast<uint32_t>(reader(mode, info, inputPath, outputName, callback, context));
            if (!WalkGoesOn(word))
                break;
        }
    } catch (...) {
    }
    return word;
}

// The list is built on first use, so StartLibrary can fill it during loading whatever the order of
// static initialisation.
ReaderList &Readers() {
    static ReaderList list;
    return list;
}

// context must point to a CallbackPair or be null. value carries a text pointer for a message and
// a number for progress. A function that is not set answers 1, so a caller may supply just one of
// the two.
unsigned long ImportCallbackAdapter(void *context, uintptr_t value, uint32_t kind) {
    const auto *pair = static_cast<const CallbackPair *>(context);
    if (kind == IMPORT_CALLBACK_MESSAGE)
        return !pair || !pair->message ? 1
                                       : static_cast<unsigned long>(
                                             pair->message(reinterpret_cast<const char *>(value)));
    if (kind == IMPORT_CALLBACK_PROGRESS)
        return !pair || !pair->progress
                   ? 1
                   : static_cast<unsigned long>(pair->progress(static_cast<int32_t>(value)));
    return 0;
}

namespace {

// The character-set name of new .tab files: a loaded facade's answer when it has one.
void TakeCharSetName() {
    using CharSetNameFn = const char *(*)();
    // Stays null if the module is not found, lacks the export or answers null; all three lead to
    // the default name.
    const char *name = nullptr;
    if (win::Module gate = win::GetModuleHandle("ovgate.dll"))
        if (auto fn = reinterpret_cast<CharSetNameFn>(win::GetProcAddress(gate, "GetCharSetName")))
            name = fn();
    SetTabCharSet(name ? name : "WindowsLatin1");
}

// Runs as the library is loaded, so ovImport has its built-in readers without a set-up call.
__attribute__((constructor)) void StartLibrary() {
    TakeCharSetName();
    const ImportReader *table = nullptr;
    uint32_t count = GetImpFns(&table) & 0xFFFF;
    for (uint32_t i = 0; i < count; ++i)
        ovAddImportFn(table[i]);
}

} // namespace

} // namespace ingest

using namespace ingest;

extern "C" {

OVINGEST_API int32_t ovGetImpTypeCnt(void) {
    return static_cast<int32_t>(std::size(kImportTypes));
}

// ids needs room for ovGetImpTypeCnt() entries, 11 with this table.
OVINGEST_API int32_t ovGetImpTypes(uint32_t *ids) {
    if (ids)
        for (size_t i = 0; i < std::size(kImportTypes); ++i)
            ids[i] = kImportTypes[i].typeId;
    return 0;
}

OVINGEST_API const char *ovGetImpTypeName(uint32_t typeId) {
    for (const ImportType &type : kImportTypes)
        if (type.typeId == typeId)
            return type.name;
    return nullptr;
}

// Hands out the static array itself, which the caller must not free.
OVINGEST_API uint32_t GetImpFns(const ImportReader **table) {
    if (table)
        *table = kBuiltInReaders;
    return static_cast<uint32_t>(std::size(kBuiltInReaders));
}

OVINGEST_API int32_t ovAddImportFn(ImportReader reader) {
    try {
        Readers().Add(reader);
    } catch (...) {
    }
    return 1;
}

OVINGEST_API uint32_t ovImport(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                               const char *outputName, ImportCallback callback, void *context) {
    return Readers().Walk(mode, info, inputPath, outputName, callback, context);
}

OVINGEST_API uint32_t ovImportVarA(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                   const char *outputName, ProgressCallback progress,
                                   MessageCallback message) {
    // The pair lives on this stack frame, so a reader must not keep the context pointer after it
    // returns.
    CallbackPair pair{progress, message};
    return ovImport(mode, info, inputPath, outputName, ImportCallbackAdapter, &pair);
}

OVINGEST_API uint32_t ovImportVarAStdCall(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                          const char *outputName, ProgressCallback progress,
                                          MessageCallback message) {
    return ovImportVarA(mode, info, inputPath, outputName, progress, message);
}

} // extern "C"
