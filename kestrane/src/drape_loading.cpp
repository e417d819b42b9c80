// Drapes read from drape files, and the backdrop picture.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "bitmap_utils.h"
#include "gl_images.h"
#include "ks_doc.h"
#include "ks_view.h"
#include "ovforms/application.h"
#include "ovforms/dialogs.h"
#include "ovwin/message_box.h"
#include "progress_dlg.h"
#include "string_table.h"

namespace kestrane {

namespace {

const char *const kDrapeHeader = "BVQT_DRP_AA_1_10";

// Drops the carriage return that getline leaves, so files with Windows line ends still match
// kDrapeHeader and give a usable picture name.
bool ReadLine(std::istream &in, std::string *line) {
    if (!std::getline(in, *line))
        return false;
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
        line->pop_back();
    return true;
}

// The clause without blanks, control characters and bytes from 128 up, cut at "Bounds",
// lower case.
std::string ComparableClause(const std::string &text) {
    std::string kept;
    for (char ch : text)
        if (static_cast<signed char>(ch) > 32)
            kept += ch;
    // The search runs before lower-casing, so only the spelling "Bounds" cuts. The clause "UTM
    // Zone 10 Bounds (1,2)" becomes "utmzone10", and two systems that differ just in their bounds
    // compare equal.
    size_t bounds = kept.find("Bounds");
    if (bounds != std::string::npos)
        kept.resize(bounds);
    for (char &ch : kept)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return kept;
}

// Keeps the final separator so that a file name can be appended directly; a path without a folder
// gives an empty string.
std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An 8-bit run-length picture becomes 8-bit plain, anything else not 8 or 24 bits plain
// becomes 24 bits: 0, or the message id of the failed conversion.
int ToDrawableDepth(PackedDib *dib) {
    const BitmapInfoHeader h = DibHeaderInfo(*dib);
    if (h.biBitCount == 8 && h.biCompression == BI_RLE8) {
        std::optional<PackedDib> plain = ReformatDib(*dib, 8, 0);
        if (!plain)
            return IDS_DRAPE_TO_8BIT_FAILED;
        *dib = std::move(*plain);
    } else if (!((h.biBitCount == 8 || h.biBitCount == 24) && h.biCompression == BI_RGB)) {
        std::optional<PackedDib> deep = ReformatDib(*dib, 24, 0);
        if (!deep)
            return IDS_DRAPE_TO_24BIT_FAILED;
        *dib = std::move(*deep);
    }
    return 0;
}

// The picture of a file as RGBA rows, bottom row first: 0 or a message id.
int ReadPicture(const std::string &path, std::vector<uint8_t> *rgba, int *width, int *height) {
    std::optional<PackedDib> dib = LoadBmpFile(path);
    if (!dib)
        return IDS_CANNOT_LOAD_BITMAP;
    if (int id = ToDrawableDepth(&*dib))
        return id;
    // Read only now, because ToDrawableDepth may have replaced the picture.
    const BitmapInfoHeader h = DibHeaderInfo(*dib);
    try {
        rgba->assign(size_t(h.biWidth) * h.biHeight * 4, 0);
    } catch (const std::bad_alloc &) {
        return IDS_CANNOT_LOAD_BITMAP;
    }
    if (!DibToRgba(0, 0, h.biWidth, h.biHeight, *dib, rgba->data(), 255))
        return IDS_CANNOT_LOAD_BITMAP;
    *width = h.biWidth;
    *height = h.biHeight;
    return 0;
}

// The progress window of a load: each step moves it and reports Cancel.
class LoadProgress {
public:
    LoadProgress(int steps) : dlg_(QString("Loading drape")) {
        dlg_.SetRange(0, steps);
        dlg_.SetStep(1);
        shown_ = dlg_.Create(forms::ApplicationOwner());
        dlg_.SetPos(0);
    }
    ~LoadProgress() { dlg_.DestroyWindow(); }
    // True when the user cancelled.
    bool Step() {
        // Without a window there is nothing to cancel, and the load runs on.
        if (!shown_)
            return false;
        dlg_.StepIt();
        return dlg_.CheckCancelButton();
    }

private:
    CKsProgressDlg dlg_;
    bool shown_ = false;
};

} // namespace

// Returns 0 when the drape is loaded and also when the user cancels, a message id for other
// failures, and throws when the drape file cannot be opened. The drape is added to the grid first
// and filled last, so each later early exit has to go through fail to take it out again.
int CKsDoc::LoadDrape(const std::string &path, GridLayer *grid) {
    std::ifstream in(path);
    if (!in)
        throw CFileException(errno == ENOENT ? CFileException::fileNotFound
                                             : CFileException::generic,
                             path);
    LoadProgress progress(5);
    if (!view_ || !grid)
        return IDS_DRAPE_NOT_LOADED;
    const int index = grid->AddDrape();
    if (index < 0 || index >= int(grid->drapes.size()))
        return IDS_DRAPE_NOT_LOADED;
    auto fail = [&](int id) {
        grid->RemoveDrape(index);
        return id;
    };
    std::string line;
    if (!ReadLine(in, &line) || line != kDrapeHeader)
        return fail(IDS_NOT_DRAPE_FORMAT);
    if (progress.Step())
        return fail(0);
    // Lines two and three of the file are the picture's name, relative to the drape file's folder,
    // and the coordinate system clause.
    std::string pictureName;
    if (!ReadLine(in, &pictureName))
        return fail(IDS_DRAPE_READ_ERROR);
    const std::string picturePath = FolderOf(path) + pictureName;
    std::string clause;
    if (!ReadLine(in, &clause))
        return fail(IDS_DRAPE_READ_ERROR);
    if (ComparableClause(clause) != ComparableClause(grid->coordSys))
        return fail(IDS_DRAPE_COORDSYS);
    bool found = false;
    // Lines shorter than 8 characters, blank ones among them, are passed over; the first other
    // line has to hold the four bounds.
    while (ReadLine(in, &line))
        if (line.size() >= 8) {
            found = true;
            break;
        }
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!found || std::sscanf(line.c_str(), "%lf %lf %lf %lf", &x0, &x1, &y0, &y1) != 4)
        return fail(IDS_DRAPE_READ_ERROR);
    if (progress.Step())
        return fail(0);
    // The grid's extents run through its outer nodes while the picture covers whole cells, so its
    // bounds lie half a cell further out. With xmin 0, xmax 100 and 101 columns the cell is 1, and
    // x0 must be -0.5 and x1 100.5, each within 0.01. The x spacing also serves for y, so cells
    // are taken as square. A single column gives a tolerance of 0 and needs exact bounds.
    const double cell = grid->ncols > 1 ? (grid->xmax - grid->xmin) / (grid->ncols - 1) : 0.0;
    const double half = cell / 2, tolerance = cell * 0.01;
    // Written as a negated conjunction so that a NaN bound is refused too.
    if (!(std::fabs(grid->xmin - half - x0) <= tolerance &&
          std::fabs(grid->xmax + half - x1) <= tolerance &&
          std::fabs(grid->ymin - half - y0) <= tolerance &&
          std::fabs(grid->ymax + half - y1) <= tolerance))
        return fail(IDS_DRAPE_NOT_OVER_GRID);
    if (progress.Step())
        return fail(0);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (int id = ReadPicture(picturePath, &rgba, &width, &height))
        return fail(id);
    if (progress.Step())
        return fail(0);
    DrapeLayer &drape = grid->drapes[size_t(index)];
    drape.fileName = path;
    drape.left = 0;
    drape.right = width;
    drape.bottom = 0;
    drape.top = height;
    drape.Alpha = 1.0;
    drape.pixels = std::move(rgba);
    drape.pixelCount = width * height;
    // Cancel still counts here: fail drops the filled drape.
    if (progress.Step())
        return fail(0);
    return 0;
}

void CKsDoc::ClearBackdrop() {
    if (scene) {
        scene->BackdropImage = false;
        scene->BackdropImageFileName.clear();
    }
    backdropPixels.clear();
    // clear alone would keep the capacity; this asks for the memory back.
    backdropPixels.shrink_to_fit();
    backdropWidth = backdropHeight = 0;
}

// True means that a file was chosen, even if LoadBackdrop then failed; that method reports its own
// errors.
bool CKsDoc::ChooseBackdrop() {
    forms::TOpenDialog dialog(forms::ApplicationOwner());
    dialog.Title = "Load Backdrop File";
    dialog.Filter = "Bitmap Files (*.bmp)|*.bmp||";
    dialog.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt;
    dialog.InitialDir = QString::fromStdString(programFolder_ + "backdrops");
    if (!dialog.Execute())
        return false;
    // LoadBackdrop scales through OpenGL, which needs a current context. It is released afterwards
    // only if it was made current here.
    const bool current = view_ && view_->MakeCurrent();
    LoadBackdrop(dialog.FileName.toStdString());
    if (current)
        view_->DoneCurrent();
    return true;
}

// The stored backdrop is replaced only after reading and scaling have both succeeded, so a failure
// or a cancel keeps the earlier pixels and their size. Cancelling returns false without a message.
// BackdropImage is switched off for a file that cannot be opened and left as it is otherwise.
bool CKsDoc::LoadBackdrop(const std::string &path) {
    if (!std::ifstream(path, std::ios::binary)) {
        if (scene)
            scene->BackdropImage = false;
        win::MessageBox(forms::ApplicationOwner(), "Cannot find file." + path, "Kestrane",
                        win::MB_ICONWARNING);
        return false;
    }
    auto failWith = [](int id) {
        win::MessageBox(forms::ApplicationOwner(), LoadString(id), "Kestrane",
                        win::MB_ICONWARNING);
        return false;
    };
    LoadProgress progress(4);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (int id = ReadPicture(path, &rgba, &width, &height))
        return failWith(id);
    if (progress.Step())
        return false;
    int scaledWidth = 0, scaledHeight = 0;
    std::vector<uint8_t> scaled =
        ScaleToPowerOfTwo(rgba.data(), width, height, &scaledWidth, &scaledHeight);
    if (scaled.empty())
        return failWith(IDS_CANNOT_LOAD_BITMAP);
    if (progress.Step())
        return false;
    backdropPixels = std::move(scaled);
    backdropWidth = scaledWidth;
    backdropHeight = scaledHeight;
    if (scene)
        scene->BackdropImageFileName = path;
    return true;
}

} // namespace kestrane
