// What every format reader does the same way: its callback, the caller's values it takes over
// in import, and the texts it sends.
#pragma once
#include "ovingest/ovingest.h"

#include <string>

namespace ingest {

// The caller's callback; without one, messages go nowhere and progress never cancels.
class ReaderCallback {
public:
    ReaderCallback(ImportCallback callback, void *context)
        : callback_(callback), context_(context) {}
    void Message(const std::string &text) const;
    // false: the caller asks to cancel.
    bool Progress(int percent) const;

private:
    ImportCallback callback_;
    void *context_;
};

// Import: of the values named in take whose bit is set in the caller's given mask, the
// caller's value replaces the reader's own (clause, description, null value, z units).
void TakeGivenValues(IMPORTINFO &local, const IMPORTINFO *caller, uint32_t take);

// The word of a grid-writer call that failed: its last error, or IMPORT_FAILED when the call
// set none, so that a failure never answers as success.
uint32_t GridFailure();

// The file name with its extension, without folders ("/" or "\").
std::string FileNameOf(const std::string &path);

// A text copied into a fixed field, cut so that a terminator fits.
void CopyField(char *field, size_t size, const std::string &text);

// The library's built-in readers, in the order files are offered to them.
unsigned long ReadAsciiGrid(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                            const char *outputName, ImportCallback callback, void *context);
// Readers whose formats are not read yet: they know no file.
unsigned long ReadUsgsDem(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                          void *);
unsigned long ReadCrc500(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                         void *);
unsigned long ReadDted(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback, void *);
unsigned long ReadGeoSoft(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                          void *);
unsigned long ReadGscText(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                          void *);
unsigned long ReadMig(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback, void *);
unsigned long ReadMona(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback, void *);
unsigned long ReadOsNtf(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback, void *);
unsigned long ReadSdts(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback, void *);
unsigned long ReadSwedish(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                          void *);
// In neither table: it clears the record in identification and knows no file.
unsigned long ReadUnlisted(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                           void *);

} // namespace ingest
