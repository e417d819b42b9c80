/*
 * Writes the sample point table and grid that the window and display tests open, and judges from a
 * picture whether the points lie over the grid. SamplePoints feeds both the writer and the check,
 * so a moved point changes both together. The writers return false and fill *error, which must not
 * be null, on failure. The check needs no map transform: it finds the grid by its colours and
 * measures each point's place from the box it found.
 */
#include "sample_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "coordsys_clause.h"

namespace ovhosttest {

// Order matters: heights are numbered from it and the browser test expects Centre in row 2 and
// East, with 130, in row 4.
std::vector<SamplePoint> SamplePoints() {
    return {
        {"North", 1150, 2250}, {"Centre", 2050, 1450}, {"South", 650, 550}, {"East", 3350, 2350}};
}

// The offsets shift the points into a projected system's range: with offsetX 500000, x runs from
// 500650 to 503350, centred on 502000.
bool WritePointTable(const std::string &tab, const char *clause, std::string *error, double offsetX,
                     double offsetY) {
    ovcrs::ClauseServices services{
        [](int16_t datum, DatumBlock *block) { DatumParameters(datum, block); },
        [](CoordStruct *cs) { CompleteCoordStruct(cs); }, nullptr};
    CoordStruct cs{};
    if (ovcrs::ParseCoordClause(clause, &cs, services) != 1) {
        *error = std::string("no clause: ") + clause;
        return false;
    }
    ColumnDescriptor columns[2] = {};
    std::strcpy(columns[0].name, "Name");
    columns[0].type = kColumnChar;
    columns[0].width = 10;
    std::strcpy(columns[1].name, "Height");
    columns[1].type = kColumnFloat;
    TableHandle h = TableCreate(tab.c_str(), columns, 2, &cs, kTableCreateOption);
    if (!h) {
        *error = "TableCreate: " + std::to_string(TableLastError());
        return false;
    }
    int i = 0;
    for (const SamplePoint &p : SamplePoints()) {
        std::ostringstream attributes;
        // One tab-separated row, text in quotes; heights run 100, 110, 120, 130.
        attributes << "\"" << p.name << "\"\t" << 100 + 10 * i++;
        TableObject o{};
        o.point.kind = kObjectPoint;
        o.point.x = p.x + offsetX;
        o.point.y = p.y + offsetY;
        o.point.shape = 34;
        o.point.colour = 0xFF0000;
        o.point.size = 12;
        if (!TableAppendRow(h, attributes.str().c_str(), &o, nullptr)) {
            *error = "TableAppendRow: " + std::to_string(TableLastError());
            // The message is built before closing, so it carries the append's error code.
            TableClose(h);
            return false;
        }
    }
    if (!TableClose(h)) {
        *error = "TableClose: " + std::to_string(TableLastError());
        return false;
    }
    return true;
}

bool WriteSampleGrid(const std::string &tab, std::string *error) {
    constexpr uint16_t kColumns = 40, kRows = 30;
    GridHeader *grid = nullptr;
    // 40 columns from 50 to 3950 and 30 rows from 50 to 2950 both give a spacing of 100.
    ApiErrorCode rc = ovCreateGrid(&grid, tab.c_str(), kNonEarth, 50, 3950, 50, 2950, kColumns,
                                   kRows, OV_GRID_NUMERIC, 0, "sample heights");
    if (rc != 0 || !grid) {
        *error = "ovCreateGrid: " + std::to_string(rc);
        return false;
    }
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = kColumns - 1;
    grid->displayFlags |= OV_DISPLAY_RAMP_SHOWN;
    const ColourInflection ramp[] = {{0, 0, 0, 255}, {kColumns - 1, 0, 255, 0}};
    rc = ovSetInflections(grid, 2, ramp);
    // Each row holds its column numbers, 0 to 39, so colour changes only from west to east. The
    // first failing row ends the loop with its code in rc.
    for (uint16_t r = 0; rc == 0 && r < kRows; ++r) {
        float values[kColumns];
        for (int c = 0; c < kColumns; ++c)
            values[c] = static_cast<float>(c);
        rc = ovWriteGRDRow(grid, r, 0, kColumns, values);
    }
    // A created grid is either finished or cancelled; cancelling leaves the row's error in rc for
    // the report below.
    if (rc == 0)
        rc = ovFinishGridCreate(grid);
    else
        ovCancelGridCreate(grid);
    if (rc != 0) {
        *error = "writing the grid: " + std::to_string(rc);
        return false;
    }
    return true;
}

bool IsSymbolColour(QRgb c) {
    return qRed(c) >= 230 && qGreen(c) <= 40 && qBlue(c) <= 40;
}

// Blue and green trade off along the ramp, so their sum stays near 255 even halfway, where each is
// about 127.
bool IsRampColour(QRgb c) {
    return qRed(c) <= 8 && qGreen(c) + qBlue(c) >= 200;
}

// Returns an empty string when all is as expected, otherwise the first reason found.
std::string CheckPointsOverGrid(const QImage &picture) {
    // The scan below reads each line as QRgb values, which needs 32-bit pixels.
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!IsRampColour(line[x]))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    std::ostringstream why;
    if (right < 0)
        return "no pixel in the grid's colours";
    double w = right - left + 1, h = bottom - top + 1;
    // In a narrower box the 14-pixel probes below could miss the grid around points near its edge.
    if (w < 120)
        return "the grid is only " + std::to_string(int(w)) + " pixels wide";
    // Ramp-like pixels elsewhere in a screenshot would stretch the box, and this ratio test can
    // expose that.
    if (std::fabs(w / h - kGridWidth / kGridHeight) > 0.04) {
        why << "the grid's box is " << w << " x " << h << " pixels at " << left << "," << top;
        return why.str();
    }
    int middle = (top + bottom) / 2;
    QRgb west = image.pixel(left + 2, middle), east = image.pixel(right - 2, middle);
    if (!(qBlue(west) > 200 && qGreen(west) < 60) || !(qGreen(east) > 200 && qBlue(east) < 60)) {
        why << "the ramp does not run from blue to green: west " << std::hex << west << ", east "
            << east;
        return why.str();
    }
    for (const SamplePoint &p : SamplePoints()) {
        int px = static_cast<int>(left + p.x / kGridWidth * w);
        // Map y grows upwards but image rows grow downwards, hence the subtraction.
        int py = static_cast<int>(top + (kGridHeight - p.y) / kGridHeight * h);
        if (!IsSymbolColour(image.pixel(px, py))) {
            why << "no symbol at " << p.name << " (" << px << ", " << py << "): " << std::hex
                << image.pixel(px, py);
            return why.str();
        }
        // The grid goes on around the symbol: the point is drawn over it.
        for (QPoint d : {QPoint(14, 0), QPoint(-14, 0), QPoint(0, 14), QPoint(0, -14)}) {
            if (!IsRampColour(image.pixel(px + d.x(), py + d.y()))) {
                why << "no grid around " << p.name << " at (" << px + d.x() << ", " << py + d.y()
                    << ")";
                return why.str();
            }
        }
    }
    return {};
}

} // namespace ovhosttest
