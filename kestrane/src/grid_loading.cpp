// Reading a numeric grid file into a new grid layer, and the checks of a later grid against
// the master grid.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "grid_file.h"
#include "grid_io.h"
#include "ks_doc.h"
#include "ovforms/application.h"
#include "ovwin/last_error.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"
#include "progress_dlg.h"
#include "string_table.h"

namespace kestrane {

namespace {

using CoordSysMatchFn = int (*)(const char *, const char *);

// A fixed text field of the header: up to its first zero byte, never beyond the field.
std::string FieldText(const char *field, size_t size) {
    const void *zero = std::memchr(field, 0, size);
    return std::string(field, zero ? static_cast<const char *>(zero) - field : size);
}

// The progress window of loading: closed on every way out.
class LoadingProgress {
public:
    LoadingProgress() : dialog_("Loading Grid") {
        created_ = dialog_.Create(forms::ApplicationOwner());
        if (created_) {
            dialog_.SetRange(0, 6);
            dialog_.SetStep(1);
            dialog_.SetPos(0);
        }
    }
    ~LoadingProgress() {
        if (created_)
            dialog_.DestroyWindow();
    }
    bool Created() const { return created_; }
    // One step on; false when Cancel was pressed.
    bool Advance() {
        dialog_.StepIt();
        return !dialog_.CheckCancelButton();
    }

private:
    CKsProgressDlg dialog_;
    bool created_ = false;
};

// The 4-byte codes of a grid, row by row, as the 16-bit codes the layer draws: each decoded
// against the file's z range as the grid library decodes it and coded again against the
// layer's range (16-bit code steps are the finest the drawing tells apart). False when a row
// cannot be read.
bool ReadWideCodes(int fd, const cells::GridFileHeader &header, GridLayer *layer) {
    const cells::CodeDecoderF decode(header.zMin, header.zMax, 4);
    const cells::CodeEncoder encode(layer->zmin, layer->zmax, 2);
    std::vector<uint32_t> row;
    try {
        row.resize(layer->ncols);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const uint64_t rowBytes = 4 * uint64_t(layer->ncols);
    for (uint32_t r = 0; r < layer->nrows; ++r) {
        if (rowBytes > 0 && !cells::ReadAt(fd, row.data(), rowBytes,
                                           cells::kHeaderSize + uint64_t(r) * rowBytes))
            return false;
        uint16_t *out = layer->heights.data() + uint64_t(r) * layer->ncols;
        for (uint32_t c = 0; c < layer->ncols; ++c)
            out[c] = static_cast<uint16_t>(
                std::min<uint32_t>(row[c] == 0 ? 0 : encode(decode(row[c])), 65535));
    }
    return true;
}

} // namespace

int CKsDoc::LoadGridFromPath(const std::string &path) {
    cells::FileDescriptor fd;
    if (!fd.Open(path, cells::OpenMode::Read)) {
        int cause = errno == ENOENT    ? CFileException::fileNotFound
                    : errno == EACCES  ? CFileException::accessDenied
                    : errno == EMFILE  ? CFileException::tooManyOpenFiles
                    : errno == ENOTDIR ? CFileException::badPath
                                       : CFileException::generic;
        throw CFileException(cause, path);
    }
    OpenGridFile file{fd.Get(), path};
    return LoadGrid(&file);
}

int CKsDoc::LoadGrid(const OpenGridFile *file) {
    if (!file || file->fd < 0)
        return IDS_CANNOT_LOAD_INTO_MEMORY;
    LoadingProgress progress;
    if (!progress.Created())
        return 0;
    const int fd = file->fd;

    char tag[5];
    if (!cells::ReadAt(fd, tag, 5, 0) || std::memcmp(tag, "DOZE1", 5) != 0)
        return IDS_NOT_GRID_FORMAT;
    if (!progress.Advance())
        return 0;

    cells::GridFileHeader header;
    if (!cells::ReadAt(fd, &header, sizeof header, 0))
        return IDS_CANNOT_LOAD_INTO_MEMORY;
    if (!progress.Advance())
        return 0;

    GridLayer layer;
    layer.fileTag.assign(tag, 5);
    layer.filePath = file->path;
    layer.ncols = header.ncols;
    layer.nrows = header.nrows;
    layer.previewCols = PreviewCount(layer.ncols);
    layer.previewRows = PreviewCount(layer.nrows);
    layer.xmin = header.xmin;
    layer.xmax = header.xmax;
    layer.ymin = header.ymin;
    layer.ymax = header.ymax;
    float zmin = header.zMin, zmax = header.zMax;
    if (zmin == zmax) {
        float raised = static_cast<float>(double(zmin) + 0.00001);
        // From about 256 up the small step rounds away in single precision; the next value
        // above keeps the range from being empty.
        zmax = raised > zmin ? raised : std::nextafter(zmin, INFINITY);
    }
    layer.zmin = zmin;
    layer.zmax = zmax;
    layer.description = FieldText(header.description, sizeof header.description);
    layer.coordSys = FieldText(header.coordSys, sizeof header.coordSys);
    layer.Alpha = 1.0;
    layer.HeightExaggeration = 1.0;
    layer.Visible = true;
    layer.ExaggerationMode = 0;
    layer.MinClipExtentX = 0;
    layer.MaxClipExtentX = int32_t(layer.ncols);
    layer.MinClipExtentY = 0;
    layer.MaxClipExtentY = int32_t(layer.nrows);
    layer.unitsCode =
        GridLayer::UnitCodeFromText(FieldText(header.zUnitsText, sizeof header.zUnitsText));
    if (!progress.Advance())
        return 0;

    if (!grids.empty()) {
        const GridLayer &master = grids.front();
        if (!CoordSysMatches(layer.coordSys, master.coordSys))
            return IDS_COORDSYS_MISMATCH;
        if (!BoundsNearMaster(layer))
            return IDS_NOT_NEAR_MASTER;
        double worldW = master.xmax - master.xmin, worldH = master.ymax - master.ymin;
        double scaleX = worldW != 0.0 ? (master.modelXMax - master.modelXMin) / worldW : 0.0;
        double scaleY = worldH != 0.0 ? (master.modelYMax - master.modelYMin) / worldH : 0.0;
        double size = (layer.xmax - layer.xmin) * scaleX;
        double cx = scaleX * ((layer.xmin + layer.xmax) / 2.0 - (master.xmin + master.xmax) / 2.0);
        double cy = scaleY * ((layer.ymin + layer.ymax) / 2.0 - (master.ymin + master.ymax) / 2.0);
        layer.PlaceInModel(size, cx, cy);
    } else {
        layer.PlaceInModel(3.0, 0.0, 0.0);
    }
    layer.UpdateScales();
    if (!progress.Advance())
        return 0;

    // Numeric grids store 2- or 4-byte codes; any other data kind is no grid the viewer can
    // draw, and its cells read as 16-bit codes would be a picture of other bytes.
    const uint8_t width = header.dataKind == OV_KIND_CODES16   ? 2
                          : header.dataKind == OV_KIND_CODES32 ? 4
                                                               : 0;
    if (width == 0)
        return IDS_NOT_GRID_FORMAT;
    // Sized in 64 bits and held against the file before anything is allocated.
    const uint64_t cells = uint64_t(layer.ncols) * layer.nrows;
    const int64_t fileSize = cells::SizeOf(fd);
    if (fileSize < 0 || uint64_t(fileSize) < cells::kHeaderSize + width * cells)
        return IDS_CANNOT_LOAD_INTO_MEMORY;
    try {
        layer.heights.resize(cells);
    } catch (const std::bad_alloc &) {
        return IDS_CANNOT_LOAD_INTO_MEMORY;
    }
    if (width == 2) {
        if (cells > 0 && !cells::ReadAt(fd, layer.heights.data(), 2 * cells, cells::kHeaderSize))
            return IDS_CANNOT_LOAD_INTO_MEMORY;
    } else if (!ReadWideCodes(fd, header, &layer)) {
        return IDS_CANNOT_LOAD_INTO_MEMORY;
    }
    if (!progress.Advance())
        return 0;

    ReadInflections(fd, &layer);
    if (!progress.Advance())
        return 0;
    grids.push_back(std::move(layer));
    Changed();
    return 0;
}

bool CKsDoc::ReadInflections(int fd, GridLayer *layer) {
    float version = 0.0f;
    if (!cells::ReadAt(fd, &version, 4, 5) || !(version >= 2.0f))
        return false;
    uint16_t count = 0;
    uint8_t records[448];
    if (!cells::ReadAt(fd, &count, 2, 516) || !cells::ReadAt(fd, records, sizeof records, 518))
        return false;
    for (int i = 0; i < count && i < 64; ++i) {
        const uint8_t *rec = records + 7 * i;
        ColourGradientEntry entry;
        std::memcpy(&entry.value, rec, 4);
        entry.colour = uint32_t(rec[4]) | uint32_t(rec[5]) << 8 | uint32_t(rec[6]) << 16;
        layer->inflections.push_back(entry);
    }
    return true;
}

bool CKsDoc::CoordSysMatches(const std::string &newText, const std::string &masterText) const {
    if (newText.empty() || masterText.empty())
        return false;
    auto match = ovgate_ ? reinterpret_cast<CoordSysMatchFn>(
                               win::GetProcAddress(ovgate_, "DoCoordSysMatchNoBounds"))
                         : nullptr;
    if (!match) {
        win::MessageBox(forms::ApplicationOwner(),
                        "Error in call to ovgate DLL. error code = " +
                            std::to_string(win::GetLastError()),
                        "Kestrane", win::MB_ICONERROR);
        return false;
    }
    return match(newText.c_str(), masterText.c_str()) != 0;
}

bool CKsDoc::BoundsNearMaster(const GridLayer &layer) const {
    if (grids.empty())
        return false;
    const GridLayer &m = grids.front();
    const double w = m.xmax - m.xmin, h = m.ymax - m.ymin;
    const double x0 = m.xmin - w, x1 = m.xmax + w, y0 = m.ymin - h, y1 = m.ymax + h;
    auto inX = [&](double x) { return x >= x0 && x <= x1; };
    auto inY = [&](double y) { return y >= y0 && y <= y1; };
    bool near = (inX(layer.xmin) || inX(layer.xmax)) && (inY(layer.ymin) || inY(layer.ymax));
    bool covers = layer.xmin <= x0 && layer.xmax >= x1 && layer.ymin <= y0 && layer.ymax >= y1;
    return near || covers;
}

} // namespace kestrane
