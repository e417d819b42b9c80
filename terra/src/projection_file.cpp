// Display names of coordinate systems from the host's projection file, found through the
// host's program directory in the registry. The file is read afresh on every call; only
// entries of the target's projection type are turned into full records.
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "call_outs.h"
#include "coordsys_clause.h"

#include "ovwin/message_box.h"
#include "ovwin/registry.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char *kHostKey = "SOFTWARE\\MapInfo\\MapInfo\\Professional";
constexpr const char *kProgramDirectoryValue = "ProgramDirectory";
constexpr const char *kProjectionFileName = "mapinfow.prj";
constexpr size_t kProgramDirectoryLimit = 259;
// Longer lines are cut here before parsing. An entry whose closing quote lies beyond the cut is
// skipped, and one cut later is parsed from what remains.
constexpr size_t kLineLimit = 254;
constexpr size_t kNameBufferSize = 255;

// The caller's buffer comes without a size, so it must hold 255 bytes: at most 254 of the name and
// the terminator. Longer names are cut.
void PutName(char *buffer, const std::string &name) {
    size_t n = std::min(name.size(), kNameBufferSize - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

// Steps over one separator but never past the terminator, so a short entry cannot lead the parser
// out of its line.
void SkipOne(const char *&p) {
    if (*p != '\0')
        ++p;
}

void StartTableLibrary() {
    if (!terra::TableLibraryStarted()) {
        TableLibraryInit(kTableLibraryInitValue);
        terra::MarkTableLibraryStarted();
    }
}

// The datum block after the datum number, filled as the clause parser fills it.
void ReadDatumBlock(const char *&p, int32_t datum, DatumBlock *block) {
    // Only the two custom datum numbers carry their values in the text. Either way p ends up just
    // after the separator that follows the datum, where the caller reads on.
    if (datum != kDatumCustomShifts && datum != kDatumCustomFull) {
        DatumParameters(static_cast<int16_t>(datum), block);
        return;
    }
    block->ellipsoid = static_cast<uint8_t>(ovcrs::ScanInteger(p, &p));
    double *values[8] = {&block->dx, &block->dy, &block->dz,    &block->rx,
                         &block->ry, &block->rz, &block->scale, &block->primeMeridian};
    // With three shifts, the rotations, scale and prime meridian keep the zeros the caller put
    // there.
    int count = datum == kDatumCustomShifts ? 3 : 8;
    for (int i = 0; i < count; ++i) {
        SkipOne(p);
        *values[i] = ovcrs::ScanReal(p, &p);
    }
    SkipOne(p);
}

// Whether the numbers of an entry (after the name and its comma) describe the target.
bool EntryMatches(const char *p, const CoordStruct &target) {
    StartTableLibrary();
    int32_t type = ovcrs::ScanInteger(p, &p);
    SkipOne(p);
    if (type != target.type)
        return false;
    CoordStruct record;
    // The comparison at the end covers every byte, including padding and fields this type never
    // sets, so they need a fixed value.
    std::memset(&record, 0, sizeof record);
    record.type = static_cast<int16_t>(type);
    if (type == kCoordNonEarth) {
        // The bounds of a NonEarth system are not part of its name.
        return ovcrs::ScanInteger(p, &p) == target.u.nonEarth.units;
    }
    if (type >= kCoordLongLat && type <= kCoordLastProjection) {
        int32_t datum = ovcrs::ScanInteger(p, &p);
        SkipOne(p);
        ReadDatumBlock(p, datum, &record.u.datum);
        // Longitude/latitude entries get fixed whole-world bounds; no units or parameters are read
        // for them.
        if (type == kCoordLongLat) {
            record.xmin = -360;
            record.ymin = -90;
            record.xmax = 360;
            record.ymax = 90;
        } else {
            if (type == 2)
                DatumParameters(static_cast<int16_t>(datum), &record.u.datum);
            record.units = static_cast<int16_t>(ovcrs::ScanInteger(p, &p));
            // Each parameter has its separator before it, so a type without parameters stops after
            // the units.
            for (int i = 0; i < ovcrs::ParameterCount(type); ++i) {
                SkipOne(p);
                record.params[i] = ovcrs::ScanReal(p, &p);
            }
            CompleteCoordStruct(&record);
        }
    } else {
        win::MessageBox(nullptr, ovApiGetString(701), "Brivane Technologies Inc.",
                        win::MB_OK | win::MB_ICONINFORMATION);
    }
    // Doubles must agree bit for bit; there is no tolerance.
    return std::memcmp(&record, &target, sizeof record) == 0;
}

std::string ProjectionFilePath(std::string directory) {
    std::replace(directory.begin(), directory.end(), '\\', '/');
    while (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    return directory + "/" + kProjectionFileName;
}

} // namespace

extern "C" {

// The result is 0 on every path, so only the text in name tells the outcome. If the file cannot be
// opened or reading breaks off, name is left as it was.
BVTERRA_API int32_t ovGetCoordSysName(const char *coordSys, char *name) {
    if (!name)
        return 0;
    CoordStruct target;
    ovCoordString2CoordStruct(coordSys, &target);

    std::string directory;
    if (!win::RegReadString(kHostKey, kProgramDirectoryValue, &directory) ||
        directory.size() > kProgramDirectoryLimit) {
        PutName(name, "Unable to find Projection File");
        return 0;
    }
    std::ifstream file(ProjectionFilePath(directory));
    if (!file)
        return 0;

    bool headingNext = true; // the first quoted line of the file and of each block
    std::string line;
    while (std::getline(file, line)) {
        // This must come before the empty test, or a blank line of a CRLF file would not end its
        // block.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kLineLimit)
            line.resize(kLineLimit);
        if (line.empty()) {
            headingNext = true;
            continue;
        }
        if (line[0] != '"')
            continue;
        if (headingNext) {
            headingNext = false;
            continue;
        }
        // For "Abc", 1, 0 the closing quote is at index 4, numbers starts at the comma and SkipOne
        // moves it past; the name is the 3 characters from index 1.
        size_t close = line.find('"', 1);
        if (close == std::string::npos)
            continue;
        const char *numbers = line.c_str() + close + 1;
        SkipOne(numbers);
        // The first matching entry wins, so file order decides between duplicates.
        if (EntryMatches(numbers, target)) {
            PutName(name, line.substr(1, close - 1));
            return 0;
        }
    }
    // Reaching the end of the file does not set bad(), so only a real read error leaves here
    // without the not-found text.
    if (file.bad())
        return 0;
    PutName(name, "Not found in your projection file.");
    return 0;
}

} // extern "C"

BVTERRA_TWIN(ovGetCoordSysNameStdCall, ovGetCoordSysName)
