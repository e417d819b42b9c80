// The grid file layout: the 1024-byte header, cell codes, the class dictionary and the
// trailer. Little-endian, packed.
#pragma once
#include "bvcells/grid_records.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cells {

static_assert(std::endian::native == std::endian::little, "grid files are little-endian");

constexpr uint64_t kHeaderSize = 1024;
constexpr char kTypeNumeric = '1';
constexpr char kTypeClassified = '8';
constexpr float kFormatVersion = 2.0f;

#pragma pack(push, 1)
struct GridFileHeader {
    char magic[4]; // "DOZE"
    char typeChar; // '1' numeric, '8' classified
    float version; // 2.0
    uint16_t ncols;
    uint16_t nrows;
    double xmin, xmax, ymin, ymax;
    float zMinFirst, zMaxFirst;
    float zMin, zMax;     // the copy readers use
    char description[32]; // no terminator at 32 characters
    char zUnitsText[32];
    uint8_t reserved07D[3];
    uint32_t displayWordA; // display block of a numeric grid, 0x080..0x091
    uint32_t displayWordB;
    uint32_t displayMagic;
    uint32_t displayBlockFlags;
    uint8_t shadeBrightness;
    uint8_t shadeContrast;
    uint8_t reserved092[110];
    char coordSys[256];
    uint8_t zUnitsCode;
    uint8_t displayFlags;
    uint8_t zero202[2];
    uint16_t inflectionCount;
    ColourInflection inflections[64];
    float shadeAzimuth;
    float shadeInclination;
    uint8_t reserved3CE[49];
    uint8_t dataKind;
};
#pragma pack(pop)

static_assert(sizeof(GridFileHeader) == 1024);
static_assert(offsetof(GridFileHeader, version) == 0x005);
static_assert(offsetof(GridFileHeader, ncols) == 0x009);
static_assert(offsetof(GridFileHeader, xmin) == 0x00D);
static_assert(offsetof(GridFileHeader, zMinFirst) == 0x02D);
static_assert(offsetof(GridFileHeader, zMin) == 0x035);
static_assert(offsetof(GridFileHeader, description) == 0x03D);
static_assert(offsetof(GridFileHeader, zUnitsText) == 0x05D);
static_assert(offsetof(GridFileHeader, reserved07D) == 0x07D);
static_assert(offsetof(GridFileHeader, displayWordA) == 0x080);
static_assert(offsetof(GridFileHeader, displayMagic) == 0x088);
static_assert(offsetof(GridFileHeader, shadeBrightness) == 0x090);
static_assert(offsetof(GridFileHeader, reserved092) == 0x092);
static_assert(offsetof(GridFileHeader, coordSys) == 0x100);
static_assert(offsetof(GridFileHeader, zUnitsCode) == 0x200);
static_assert(offsetof(GridFileHeader, displayFlags) == 0x201);
static_assert(offsetof(GridFileHeader, inflectionCount) == 0x204);
static_assert(offsetof(GridFileHeader, inflections) == 0x206);
static_assert(offsetof(GridFileHeader, shadeAzimuth) == 0x3C6);
static_assert(offsetof(GridFileHeader, shadeInclination) == 0x3CA);
static_assert(offsetof(GridFileHeader, reserved3CE) == 0x3CE);
static_assert(offsetof(GridFileHeader, dataKind) == 0x3FF);
static_assert(sizeof(GridHeader::reservedHead) == 0x100 - 0x07D);
static_assert(sizeof(GridHeader::reservedTail) == 0x3FF - 0x3CE);

// K: codes 1 to K + 1 cover the z range.
inline double CodeSteps(uint8_t bytesPerValue) {
    return bytesPerValue == 4 ? OV_CODE_STEPS_32 : OV_CODE_STEPS_16;
}

// Single-precision producers write the f32 -1e37, which widens to -9.999999933815813e36, so
// the test is made in single precision.
constexpr float kNullF = static_cast<float>(OV_NULL_LIMIT);
inline bool IsNullValue(float v) {
    return !(v > kNullF);
}

// Encodes against a range whose factor K / (zMax - zMin) was computed once (0 for an empty
// range); value must be inside the range unless it is null.
struct CodeEncoder {
    double zMin;
    double factor;
    CodeEncoder(double zMinIn, double zMaxIn, uint8_t bytesPerValue)
        : zMin(zMinIn),
          factor(zMaxIn == zMinIn ? 0.0 : CodeSteps(bytesPerValue) / (zMaxIn - zMinIn)) {}
    uint32_t operator()(float value) const {
        if (!(value > kNullF))
            return 0;
        // Held within the code range (a NaN becomes 0); only a range that a caller filled
        // with non-numbers gets there.
        double code = factor * (value - zMin) + 1.5;
        code = code > 0.0 ? code : 0.0;
        code = code < 4294967295.0 ? code : 4294967295.0;
        return static_cast<uint32_t>(code);
    }
};

// Decodes in single precision as the row readers do.
struct CodeDecoderF {
    float zMin;
    float step;
    CodeDecoderF(double zMinIn, double zMaxIn, uint8_t bytesPerValue)
        : zMin(static_cast<float>(zMinIn)),
          step((static_cast<float>(zMaxIn) - static_cast<float>(zMinIn)) /
               static_cast<float>(CodeSteps(bytesPerValue))) {}
    float operator()(uint32_t code) const {
        return code == 0 ? OV_NULL_READ : static_cast<float>(code - 1) * step + zMin;
    }
};

// Decodes in double precision (point values).
inline double DecodeCode(double code, double zMin, double zMax, uint8_t bytesPerValue) {
    return zMin + (zMax - zMin) * (code - 1) / CodeSteps(bytesPerValue);
}

// Stored code at a byte position of a cell buffer.
inline uint32_t LoadCode(const uint8_t *cell, uint8_t bytesPerValue) {
    switch (bytesPerValue) {
    case 1:
        return cell[0];
    case 2: {
        uint16_t code;
        std::memcpy(&code, cell, 2);
        return code;
    }
    default: {
        uint32_t code;
        std::memcpy(&code, cell, 4);
        return code;
    }
    }
}
inline void StoreCode(uint8_t *cell, uint8_t bytesPerValue, uint32_t code) {
    if (bytesPerValue == 1) {
        cell[0] = static_cast<uint8_t>(code);
    } else if (bytesPerValue == 2) {
        uint16_t narrow = static_cast<uint16_t>(code);
        std::memcpy(cell, &narrow, 2);
    } else {
        std::memcpy(cell, &code, 4);
    }
}

inline uint64_t CellOffset(const GridHeader &grid, uint32_t row, uint32_t col) {
    return kHeaderSize + (static_cast<uint64_t>(row) * grid.ncols + col) * grid.bytesPerValue;
}

// The header bytes of a record, as finishing and the header rewrite store them.
void BuildFileHeader(const GridHeader &grid, GridFileHeader *header);
// The magic, type character and version test of the header reader: 0 or an ApiErrorCode.
uint32_t CheckFileHeader(const GridFileHeader &header);
// Fills a new record's fields from a checked header (numeric part included, dictionary not).
// False when out of memory.
bool RecordFromFileHeader(const GridFileHeader &header, GridHeader *grid);

// The dictionary as stored: the count, then each class from index 1 upwards.
std::vector<uint8_t> SerializeDictionary(const GridHeader &grid);
// Reads the dictionary at offset into grid->classDictionary (which must exist and be
// empty). 0 or an ApiErrorCode (0x20000103 for a short or inconsistent dictionary).
uint32_t ReadDictionary(int fd, uint64_t offset, GridHeader *grid);

// Copies a fixed field of the file into text (no terminator needed in the field).
std::string FieldText(const char *field, size_t size);
void StoreField(char *field, size_t size, const char *text);

} // namespace cells
