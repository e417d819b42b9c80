/*
 * Reads the heads of point and triangle files into a PointFileHead and judges whether a cell size
 * gives a usable grid over their extents. The three grid checks differ only in how they count
 * columns and rows; Judge then applies the same limits to each and words the refusal. The
 * remaining functions format numbers for messages and for host statements.
 */
#include "point_wizard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "desk_state.h"
#include "host_bridge.h"
#include "ovforms/float_format.h"

namespace ovdesk {

namespace {

// Copied with memcpy because the fields lie at odd offsets such as 9 and 17, where a direct double
// access would be misaligned. There is no bounds check: the buffer must reach offset plus the size
// of T.
template <class T> T At(const std::vector<char> &bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Cuts a fixed-width field at its first zero byte, then trims it. A field without a zero is used
// in full, since the string adds its own terminator.
std::string Text(const std::vector<char> &bytes, size_t offset, size_t length) {
    std::string text(bytes.data() + offset, length);
    text.resize(std::strlen(text.c_str()));
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// This block is the same in both file kinds; only the place of the count differs. Each maximum
// directly follows its minimum, x before y.
void ReadExtents(const std::vector<char> &bytes, PointFileHead *head) {
    head->xmin = At<double>(bytes, 9);
    head->xmax = At<double>(bytes, 17);
    head->ymin = At<double>(bytes, 25);
    head->ymax = At<double>(bytes, 33);
    head->zmin = At<float>(bytes, 41);
    head->zmax = At<float>(bytes, 45);
}

// cols or rows of a division that fails count as beyond every limit.
int64_t Cells(double extent) {
    // Converting an infinite, NaN or huge double to an integer is undefined. 33000 is above
    // kMaxGridSide, so Judge refuses the cell size; a cell of 0 ends here.
    if (!std::isfinite(extent) || extent > 1e12)
        return 33000;
    return int64_t(std::ceil(extent));
}

int64_t TruncCells(double extent) {
    if (!std::isfinite(extent) || extent > 1e12)
        return 33000;
    return int64_t(std::trunc(extent));
}

// The message names the limit from the side that decides it: a width of 64000 over 32000 cells
// asks for more than 2. Too many cells is tested before too few, so a long thin extent gets the
// first message.
GridSize Judge(int64_t cols, int64_t rows, double width, double height) {
    GridSize size;
    size.cols = cols;
    size.rows = rows;
    if (cols > kMaxGridSide || rows > kMaxGridSide) {
        size.refusal = "Cell Size must be greater than ";
        size.refusal += NumberText(std::max(width, height) / double(kMaxGridSide));
    } else if (cols == 1 || rows == 1) {
        size.refusal = "Cell Size must be less than ";
        size.refusal += NumberText(std::min(width, height));
    } else {
        size.accepted = true;
    }
    return size;
}

} // namespace

double PointFileHead::Diagonal() const {
    return std::sqrt(Width() * Width() + Height() * Height());
}

// 50 points over 100 x 50 give sqrt(5000 / 50) = 10.
double PointFileHead::MeanSpacing() const {
    return count == 0 ? 0.0 : std::sqrt(Width() * Height() / double(count));
}

bool ReadPointFileHead(const std::string &path, PointFileHead *head, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(kPointFileHeadSize);
    if (!in || !in.read(bytes.data(), std::streamsize(bytes.size()))) {
        *error = "the file is shorter than its head";
        return false;
    }
    in.seekg(-8, std::ios::end);
    std::vector<char> mean(8);
    // After the last 8 bytes are read the position equals the file size, so this also demands 706
    // bytes and keeps the mean from overlapping the head. *head is written only after both reads
    // succeed.
    if (!in || !in.read(mean.data(), 8) || in.tellg() < std::streamoff(kPointFileHeadSize + 8)) {
        *error = "the mean value cannot be read";
        return false;
    }
    ReadExtents(bytes, head);
    head->count = At<uint32_t>(bytes, 49);
    head->coordSys = Text(bytes, 345, 256);
    head->units = Text(bytes, 601, 32);
    head->meanZ = At<double>(mean, 0);
    return true;
}

// Leaves meanZ as the caller had it, and clears the two texts so that none remain from an earlier
// file.
bool ReadTinFileHead(const std::string &path, PointFileHead *head) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(kTinFileHeadSize);
    if (!in || !in.read(bytes.data(), std::streamsize(bytes.size())))
        return false;
    ReadExtents(bytes, head);
    head->count = At<uint32_t>(bytes, 127);
    head->coordSys.clear();
    head->units.clear();
    return true;
}

std::string NumberText(double value) {
    return forms::FloatToStrF(value, forms::ffNumber, 15, Desk().DecimalPlaces).toStdString();
}

std::string GridSize::Dimensions() const {
    return forms::FloatToStrF(double(cols), forms::ffNumber, 15, 0).toStdString() + " x " +
           forms::FloatToStrF(double(rows), forms::ffNumber, 15, 0).toStdString();
}

std::string GridSize::FileSize() const {
    // 101 x 51 cells give 10302 + 1028 = 11330 bytes, shown as "11 k"; the division rounds down.
    return std::to_string((cols * rows * 2 + 1028) / 1024) + " k";
}

GridSize GridSizeCheck(double width, double height, double cell) {
    return Judge(Cells(width / cell + 1), Cells(height / cell + 1), width, height);
}

// Width 100 with cell 150 gives trunc(1.67) = 1 column and is refused, where GridSizeCheck rounds
// up to 2.
GridSize TruncGridSizeCheck(double width, double height, double cell) {
    return Judge(TruncCells(width / cell + 1), TruncCells(height / cell + 1), width, height);
}

// No extra column is added here: width 100, radius 10 and cell 5 give 120 / 5 = 24.
GridSize IdwGridSizeCheck(double width, double height, double cell, double displayRadius) {
    return Judge(Cells((2 * displayRadius + width) / cell),
                 Cells((2 * displayRadius + height) / cell), width, height);
}

int32_t MaxPointsLimit(uint32_t pointCount) {
    // Clamped while still unsigned, so a count above the int32_t range cannot turn negative. 0
    // gives 1 and 70000 gives 65535.
    return int32_t(std::clamp<uint32_t>(pointCount, 1, uint32_t(kMaxSearchPoints)));
}

namespace {

// A coordinate as the host reads it: "." and every digit it needs, never an exponent.
std::string Decimal(double value) {
    // Fixed notation of the largest or smallest double takes over 300 characters, so a short
    // buffer would not do.
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

} // namespace

double DiagonalMetres(const PointFileHead &h) {
    return HostEvalReal("Distance (" + Decimal(h.xmax) + "," + Decimal(h.ymax) + "," +
                        Decimal(h.xmin) + "," + Decimal(h.ymin) + ", \"m\")");
}

} // namespace ovdesk
