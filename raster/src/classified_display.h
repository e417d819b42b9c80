// The classified kind: classified grid files (".grc", "DOZE8") drawn cell by cell in the
// colour of the cell's class, from the class dictionary behind the cells.
#pragma once
#include "display_state.h"
#include "grid_file.h"
#include "region_plan.h"

#include <cstdint>
#include <memory>

namespace ovraster {

struct ClassifiedHeader {
    uint16_t ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    uint8_t dataKind = 0; // 0x02 one byte per cell, 0x10 value dictionary
    char description[33] = {};
    char secondText[33] = {};
    char coordSys[257] = {};

    bool ByteCells() const { return dataKind & 0x02; }
    bool ValueDictionary() const { return dataKind & 0x10; }
    uint32_t BytesPerCell() const { return ByteCells() ? 1 : 2; }
    uint64_t DictionaryOffset() const {
        return kHeaderSize + uint64_t{ncols} * nrows * BytesPerCell();
    }
};

// What the measuring pass over a dictionary found.
struct DictionaryMeasure {
    uint16_t classCount = 0;
    uint64_t labelBytes = 0; // the labels' lengths, without terminators
};

// One class of the display's class table, sorted by index.
struct DisplayClass {
    uint16_t index;
    double value;         // value dictionaries
    uint32_t labelOffset; // text dictionaries: offset of the label in the text area
    uint8_t rgb[3];
};

struct ClassifiedDisplay : DisplayState {
    ClassifiedHeader header;
    uint16_t classCount = 0;
    uint64_t tableSize = 0; // bytes of the class table as the dictionary gives it
    std::unique_ptr<DisplayClass[]> classes;
    std::unique_ptr<char[]> labels; // the text area, each label ended by a zero byte

    // A region read in progress: raw class indices, turned into colours row by row.
    GridFile file;
    RegionPlan plan;
    bool regionReady = false;
    size_t regionRowBytes = 0;
    std::unique_ptr<uint8_t[]> region;
    std::unique_ptr<uint8_t[]> conversionRow;
};

extern const KindOperations kClassifiedKind;

HeaderCheck TestClassifiedHeader(const GridFile &file, ClassifiedHeader *header);
// The measuring pass over the dictionary of a file whose header passed.
HeaderCheck CheckDictionary(const GridFile &file, const ClassifiedHeader &header,
                            DictionaryMeasure *measure);
// Header test and dictionary check by path.
bool ClassifiedFilePasses(const char *path);
// Opens a classified grid for display; 1 or 0 with the status set.
int32_t OpenClassified(HostRasterObject *object, const char *path);

// The position of a class in the table, or -1.
int FindClass(const ClassifiedDisplay *display, uint16_t index);
// A change from the system: the class's display colour, 0x00BBGGRR.
bool SetClassColour(ClassifiedDisplay *display, uint16_t index, uint32_t colour);

} // namespace ovraster
