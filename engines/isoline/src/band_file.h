// The ContourBandFile: writing it level by level while the bands are traced, and reading it
// back record by record with every count checked against the file.
#pragma once
#include "line_store.h"
#include "node_grid.h"
#include "result_codes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace isoline {

class BandFileWriter {
public:
    explicit BandFileWriter(std::string path) : path_(std::move(path)) {}

    // Writes the header with zero counts, the clause and the padding; kBandFileCreate when
    // the file does not open for writing.
    ApiErrorCode WriteHeader(const NodeGrid &grid, uint16_t levelCount,
                             const std::string &coordSys);
    // Appends the record of a level that has lines (none: nothing written) and counts the
    // level into the header's maxima. kBandFileAppend when the file does not open.
    ApiErrorCode AppendLevel(float level, const LevelLines &lines);
    // Appends the end marker and writes the three counts at offset 42. kBandFileAppend or
    // kBandFileReopen when the file does not open.
    ApiErrorCode Finish();

private:
    std::string path_;
    // Lines and point slots of the level before, the level before the first counting one each.
    int64_t previousLines_ = 1, previousPoints_ = 1;
    int64_t pairLines_ = 0, pairPoints_ = 0, linePoints_ = 0;
};

class BandFileReader {
public:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };

    // Opens the file and reads and checks its header: false when it does not open.
    bool Open(const char *path);
    // 0, or kSortDamaged when the header is cut short, its cell size or origin is no
    // positive finite number, its z range is not finite, or a count is negative.
    ApiErrorCode ReadHeader();
    const ContourBandFileHeader &Header() const { return header_; }
    // The bytes after the header.
    uint64_t RecordBytes() const { return length_ > 1024 ? length_ - 1024 : 0; }

    enum class Record { kLevel, kEnd };
    // Reads the next level value: kEnd at the end marker or at the file's end.
    ApiErrorCode ReadLevelValue(Record *record, float *value);
    // The record's line count, at most what the rest of the file can hold.
    ApiErrorCode ReadLineCount(int32_t *lines);
    // One line's points into *points (at most the header's longest line, and what the rest of
    // the file holds).
    ApiErrorCode ReadLine(std::vector<Point> *points);

private:
    bool ReadBytes(void *to, size_t bytes);
    uint64_t Remaining() const { return length_ - position_; }

    std::unique_ptr<std::FILE, FileCloser> file_;
    uint64_t length_ = 0, position_ = 0;
    ContourBandFileHeader header_{};
};

} // namespace isoline
