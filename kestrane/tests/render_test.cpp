// The first drawing on a display: the lit colour of a flat surface, the effect of slopes,
// picking in the picture, and the program showing a grid. Runs under xvfb-run with Mesa's
// software rasteriser.
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

#include <QPainter>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bitmap_utils.h"
#include "bmp_tab_dlg.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "ovwin/row_pool.h"
#include "gl_images.h"
#include "ks_view.h"
#include "opengl_wnd.h"
#include "test_support.h"

#include <QMainWindow>
#include <QMouseEvent>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Mesa's driver stays loaded to the end: unloaded with the context, its allocations would be
// reported as leaks that no suppression can name.
const bool gDriverPinned = [] {
    // The full path is tried first, then the bare name through the loader's search. RTLD_NODELETE
    // keeps the library mapped although the handle is dropped. A failure is not fatal here but is
    // reported by the first drawing test.
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
            return true;
    return false;
}();

// Each channel must lie within the tolerance by itself, so a large error in one is not hidden by
// the others.
bool Near(QRgb pixel, int r, int g, int b, int tolerance) {
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

int Brightness(QRgb p) {
    // The plain sum of the channels, 0 to 765: enough to order shades of one colour, not to
    // compare different colours.
    return qRed(p) + qGreen(p) + qBlue(p);
}

// Load puts in one grid and a fresh scene, Render draws it and returns the picture. Settings of a
// layer or drape belong between the two, because Load replaces the grid they sit on.
class Drawing : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the body of the test, so the bodies can rely on a display,
        // a document and a view.
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs a display (xvfb-run)";
        doc_ = MakeDocument();
        ASSERT_TRUE(doc_->AllocateSceneBuffers());
        view_ = std::make_unique<CKsView>(*doc_);
    }
    // The camera check's master, default scene, a 400 x 300 picture on blue.
    void Load(const GridSpec &spec) {
        // Emptied first, so the new grid becomes the master at index 0 and is not compared with
        // the one before.
        doc_->grids.clear();
        ASSERT_EQ(LoadSpec(*doc_, dir_, "master.grd", spec), 0);
        *doc_->scene = SceneProperties{};
        doc_->InitScene();
        doc_->ResetCamera();
        // Size and background are set after the scene was reset and prepared, so nothing in that
        // work replaces them.
        doc_->scene->BitmapWidth = 400;
        doc_->scene->BitmapHeight = 300;
        doc_->scene->BackgroundColor = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    QImage Render() {
        // An expectation and not an assertion, because an assertion cannot return from a function
        // that gives back a picture.
        EXPECT_TRUE(view_->RenderScene());
        return view_->Picture();
    }
    TempDir dir_;
    std::unique_ptr<CKsDoc> doc_;
    // Declared last and so destroyed first: the view refers to the document and must not outlive
    // it.
    std::unique_ptr<CKsView> view_;
};

TEST_F(Drawing, FlatSurfaceHasTheFixedFunctionLitColour) {
    EXPECT_TRUE(gDriverPinned);
    Load(CameraMaster());
    QImage picture = Render();
    ASSERT_EQ(picture.size(), QSize(400, 300));
    // The corner lies outside the surface and keeps the blue background, exact to the digit
    // because no light falls on it.
    EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(0, 0, 255));
    QRgb centre = picture.pixel(200, 150);
    // The colour of the default surface lying flat. Other tests use the same numbers to recognise
    // an uncovered grid.
    EXPECT_TRUE(Near(centre, 197, 121, 44, 2))
        << qRed(centre) << "," << qGreen(centre) << "," << qBlue(centre);
}

TEST_F(Drawing, SlopesFacingTheLightAreBrighter) {
    GridSpec spec = CameraMaster();
    Load(spec);
    const int flat = Brightness(Render().pixel(200, 150));
    auto sloped = [&](bool risingEast) {
        GridSpec s = spec;
        s.codes.resize(size_t(s.ncols) * s.nrows);
        for (int r = 0; r < s.nrows; ++r)
            for (int c = 0; c < s.ncols; ++c) {
                // Counts from the side where the slope is low. The codes run from 1 at that side
                // to 1 + 65534 = 65535 at the other, so none is the null code 0.
                int fromEast = risingEast ? c : s.ncols - 1 - c;
                s.codes[size_t(r) * s.ncols + c] = uint16_t(1 + 65534LL * fromEast / (s.ncols - 1));
            }
        Load(s);
        // Set after Load, which has just replaced the layer. The stretched height makes the slope
        // steep enough to show in the light.
        doc_->grids[0].HeightExaggeration = 2.0;
        return Brightness(Render().pixel(200, 150));
    };
    EXPECT_GT(sloped(false), flat); // rising to the west: faces the light in the east
    EXPECT_LT(sloped(true), flat);
}

// The same slopes stored in 4-byte codes draw the picture of their 2-byte codes, pixel for
// pixel within one colour step.
TEST_F(Drawing, FourByteCodesDrawAsTheirTwoByteGrid) {
    GridSpec spec = CameraMaster();
    spec.codes.resize(size_t(spec.ncols) * spec.nrows);
    // The remainder is at most 65534 and 1 is added, so no cell becomes null. In the last column
    // of row 1, (65534 + 9000) % 65535 = 8999, stored as 9000. The jumps between rows give many
    // different slopes.
    for (int r = 0; r < spec.nrows; ++r)
        for (int c = 0; c < spec.ncols; ++c)
            spec.codes[size_t(r) * spec.ncols + c] =
                uint16_t(1 + (65534LL * c / (spec.ncols - 1) + 9000LL * (r % 7)) % 65535);
    Load(spec);
    const QImage narrow = Render();
    // The spec is otherwise the same, so a difference between the pictures can come only from the
    // width of the codes.
    spec.dataKind = 1;
    Load(spec);
    const QImage wide = Render();
    ASSERT_EQ(wide.size(), narrow.size());
    int worst = 0;
    for (int y = 0; y < narrow.height(); ++y)
        for (int x = 0; x < narrow.width(); ++x) {
            const QRgb a = narrow.pixel(x, y), b = wide.pixel(x, y);
            // Keeps the largest difference of one channel at one pixel, so a single wrong pixel is
            // enough to fail and is not averaged away.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
    // The picture is of the surface, not of the background alone.
    EXPECT_NE(QColor(narrow.pixel(200, 150)), QColor(0, 0, 255));
}

TEST_F(Drawing, PickingInThePicture) {
    Load(CameraMaster());
    // The window is larger than the 400 x 300 picture, so the whole picture fits in it.
    view_->resize(440, 340);
    view_->show();
    ASSERT_TRUE(view_->RenderScene());
    // PickAt takes screen coordinates, hence the mapping from the viewport, which needs the window
    // shown.
    QPoint centre = view_->viewport()->mapToGlobal(QPoint(200, 150));
    std::string text = view_->PickAt(centre.x(), centre.y());
    // A search from the end limited to position 0 finds the text only at the very start.
    ASSERT_EQ(text.rfind("master: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "master: %lf, %lf,", &x, &y), 2) << text;
    // The picked point must lie on the master, 1000 wide and 500 high.
    EXPECT_GT(x, 0.0);
    EXPECT_LT(x, 1000.0);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, 500.0);
    QPoint corner = view_->viewport()->mapToGlobal(QPoint(1, 1));
    // Over the background the pick gives an empty string, not the nearest surface.
    EXPECT_EQ(view_->PickAt(corner.x(), corner.y()), "");
}

// A drape of one colour at full opacity: the surface's material becomes white and the
// texture modulates the lit white.
TEST_F(Drawing, OpaqueDrapeModulatesWhiteMaterial) {
    Load(CameraMaster());
    DrapeLayer drape;
    // 20 x 10 pixels, four bytes each. Only red and the opacity are filled, so green and blue have
    // to come out as 0.
    drape.right = 20;
    drape.top = 10;
    drape.AllocatePixels(200);
    for (size_t i = 0; i < 200; ++i) {
        drape.pixels[i * 4] = 255;
        drape.pixels[i * 4 + 3] = 255;
    }
    drape.Alpha = 1.0;
    drape.Visible = true;
    // The layer gets a copy. Later changes must go through the document, as the hiding below does,
    // not through this variable.
    doc_->grids[0].drapes.push_back(drape);
    doc_->grids[0].ActiveDrape = 0;
    QRgb centre = Render().pixel(200, 150);
    // Red stays below 255 because the light dims the white surface before the texture is
    // multiplied in.
    EXPECT_TRUE(Near(centre, 239, 0, 0, 3))
        << qRed(centre) << "," << qGreen(centre) << "," << qBlue(centre);
    // Hidden, the grid's own colour comes back.
    doc_->grids[0].drapes[0].Visible = false;
    EXPECT_TRUE(Near(Render().pixel(200, 150), 197, 121, 44, 2));
}

TEST_F(Drawing, RampRunsFromTheLowestToTheHighestCode) {
    GridSpec spec = CameraMaster();
    spec.codes.resize(size_t(spec.ncols) * spec.nrows);
    for (int r = 0; r < spec.nrows; ++r)
        for (int c = 0; c < spec.ncols; ++c)
            spec.codes[size_t(r) * spec.ncols + c] = uint16_t(1 + 65534LL * c / (spec.ncols - 1));
    spec.inflectionCount = 2;
    spec.inflections = {{0.0f, 255, 0, 0}, {100.0f, 0, 0, 255}};
    Load(spec);
    const QImage picture = Render();
    int west = -1, east = -1;
    for (int x = 0; x < picture.width(); ++x)
        if (QColor(picture.pixel(x, 150)) != QColor(0, 0, 255)) {
            // The first pixel that is not background stays as the west edge, while the east edge
            // is overwritten until the row ends.
            if (west < 0)
                west = x;
            east = x;
        }
    ASSERT_GE(west, 0);
    // Both samples are taken 5 pixels inside the edges, so the surface must be wide enough to keep
    // them well apart.
    ASSERT_GT(east - west, 40);
    const QRgb w = picture.pixel(west + 5, 150), e = picture.pixel(east - 5, 150);
    // Light changes the brightness of the ramp, so the ends are judged by which channel leads, not
    // by exact colours.
    EXPECT_GT(qRed(w), 2 * qBlue(w)) << qRed(w) << "," << qBlue(w);
    EXPECT_GT(qBlue(e), 2 * qRed(e)) << qRed(e) << "," << qBlue(e);
}

// Cells without value break the strips unless the base is shown.
TEST_F(Drawing, NullCellsBreakTheStripsWithoutTheBase) {
    GridSpec spec = CameraMaster();
    // Only the band of columns 40 to 60, across the middle of the picture, is null. The rest is
    // plain surface.
    spec.codes.assign(size_t(spec.ncols) * spec.nrows, 1000);
    for (int r = 0; r < spec.nrows; ++r)
        for (int c = 40; c <= 60; ++c)
            spec.codes[size_t(r) * spec.ncols + c] = 0;
    Load(spec);
    doc_->grids[0].ShowBase = false;
    // Blue at the centre means the gap is open and the background shows through.
    EXPECT_EQ(QColor(Render().pixel(200, 150)), QColor(0, 0, 255));
    doc_->grids[0].ShowBase = true;
    EXPECT_NE(QColor(Render().pixel(200, 150)), QColor(0, 0, 255));
}

// The strips are made on several threads and drawn in their order: the picture is the same
// for any number of threads, over several drape tiles, with null cells, with and without the
// base.
TEST_F(Drawing, PictureIsTheSameForAnyNumberOfThreads) {
    GridSpec spec = CameraMaster();
    spec.codes.resize(size_t(spec.ncols) * spec.nrows);
    // Cells on every 17th diagonal are null. The others run from 1 to 1 + 996 x 60 = 59761, within
    // 16 bits. Cell (0, 1), for example, gets 1 + 13 x 60 = 781.
    for (int r = 0; r < spec.nrows; ++r)
        for (int c = 0; c < spec.ncols; ++c)
            spec.codes[size_t(r) * spec.ncols + c] =
                (r + c) % 17 == 0 ? 0 : uint16_t(1 + (r * 7 + c * 13) % 997 * 60);
    spec.inflectionCount = 2;
    spec.inflections = {{0.0f, 255, 0, 0}, {100.0f, 0, 0, 255}};
    Load(spec);
    DrapeLayer drape;
    drape.right = 1100;
    drape.top = 600;
    drape.AllocatePixels(1100 * 600);
    // Goes four bytes, one pixel, at a time. Red changes every 2 pixels and green every 512, so a
    // tile drawn in the wrong place would show.
    for (size_t i = 0; i < drape.pixels.size(); i += 4) {
        drape.pixels[i] = uint8_t(i >> 3);
        drape.pixels[i + 1] = uint8_t(i >> 11);
        drape.pixels[i + 3] = 255;
    }
    // At half opacity both the drape and the ramp below it reach the picture, and an error in
    // either is seen.
    drape.Alpha = 0.5;
    drape.Visible = true;
    doc_->grids[0].drapes.push_back(drape);
    doc_->grids[0].ActiveDrape = 0;
    auto render = [&](unsigned threads) {
        // Set back to 0 after each picture, so the override does not carry into other tests.
        win::OverrideRowThreads(threads);
        QImage picture = Render();
        win::OverrideRowThreads(0);
        return picture;
    };
    for (bool base : {false, true}) {
        doc_->grids[0].ShowBase = base;
        // One thread gives the reference. The others must equal it in every pixel, with no
        // tolerance, since only the making of the strips is shared out.
        const QImage one = render(1);
        ASSERT_FALSE(one.isNull());
        for (unsigned threads : {2u, 3u, 8u})
            EXPECT_TRUE(render(threads) == one) << threads << " threads, base " << base;
    }
}

TEST_F(Drawing, BackdropIsHeldInPowersOfTwo) {
    PackedDib dib = MakeDib(300, 200, 24);
    ASSERT_EQ(StoreBmpFile(dir_.File("sky.bmp"), dib), 1);
    // The view's context has to be current while pictures are scaled and loaded, and it is
    // released again before Render.
    ASSERT_TRUE(view_->MakeCurrent());
    int w = 0, h = 0;
    std::vector<uint8_t> pixels(300 * 200 * 4, 7);
    // Both sides go up to the next power of two, 300 to 512 and 200 to 256, at four bytes a pixel.
    EXPECT_EQ(ScaleToPowerOfTwo(pixels.data(), 300, 200, &w, &h).size(), 512u * 256u * 4u);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    EXPECT_TRUE(doc_->LoadBackdrop(dir_.File("sky.bmp")));
    view_->DoneCurrent();
    EXPECT_EQ(doc_->backdropWidth, 512);
    EXPECT_EQ(doc_->backdropHeight, 256);
    EXPECT_EQ(doc_->scene->BackdropImageFileName, dir_.File("sky.bmp"));
    // Drawn behind a grid, the sphere fills the background with the picture (black here).
    Load(CameraMaster());
    ASSERT_TRUE(view_->MakeCurrent());
    // Loaded a second time because Load put the scene back to its defaults, and the name of the
    // backdrop went with them.
    EXPECT_TRUE(doc_->LoadBackdrop(dir_.File("sky.bmp")));
    view_->DoneCurrent();
    doc_->scene->BackdropImage = true;
    EXPECT_EQ(QColor(Render().pixel(2, 2)), QColor(0, 0, 0));
}

std::string Text(const std::string &path) {
    // Read as binary so the checks see the line ends as written. A file that cannot be opened
    // reads as empty text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Drawing, ExportWritesThePictureAndItsRasterTable) {
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    // The driver is shared with other tests, so its mode is kept here and put back at the end.
    const forms::ModalDriver::Mode mode = driver.GetMode();
    driver.SetMode(forms::ModalDriver::Mode::Scripted);
    GridSpec spec;
    spec.inflectionCount = 1;
    spec.inflections = {{0.0f, 200, 100, 0}};
    Load(spec);
    const QImage picture = Render();
    ASSERT_EQ(picture.size(), QSize(400, 300));
    const std::string out = dir_.File("out");
    std::filesystem::create_directory(out);
    // The choice is queued first: OnExport opens the file dialog itself and returns only when it
    // is done.
    driver.ChooseFile(QString::fromStdString(out + "/scene.bmp"));
    view_->OnExport();
    std::optional<PackedDib> dib = LoadBmpFile(out + "/scene.bmp");
    ASSERT_TRUE(dib);
    BitmapInfoHeader h = DibHeaderInfo(*dib);
    EXPECT_EQ(h.biWidth, 400);
    EXPECT_EQ(h.biHeight, 300);
    EXPECT_EQ(h.biBitCount, 24);
    std::vector<uint8_t> rgba(400 * 300 * 4);
    ASSERT_TRUE(DibToRgba(0, 0, 400, 300, *dib, rgba.data(), 255));
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // The rows come from the bottom up, so row y of the picture is row 299 - y here: the
            // top row, y = 0, is read from row 299.
            const uint8_t *p = &rgba[(size_t(299 - y) * 400 + x) * 4];
            const QRgb q = picture.pixel(x, y);
            // Adds 1 for a pixel that differs in one or more channels. The file has 24 bits a
            // pixel, so no difference at all is accepted.
            differing += p[0] != qRed(q) || p[1] != qGreen(q) || p[2] != qBlue(q);
        }
    EXPECT_EQ(differing, 0);
    const std::string table = Text(out + "/scene.tab");
    EXPECT_EQ(table.rfind("!table\r\n!version 300\r\n", 0), 0u);
    EXPECT_NE(table.find("\r\n  File \"scene.bmp\"\r\n  Type \"RASTER\"\r\n"),
              std::string::npos);
    const std::string tail = "  CoordSys NonEarth Units \"ft\"\r\n  Units \"ft\"";
    // The sizes are unsigned: with a shorter table the subtraction below would wrap round, so the
    // test stops here.
    ASSERT_GE(table.size(), tail.size());
    // The table ends right after the units, without a last line break.
    EXPECT_EQ(table.substr(table.size() - tail.size()), tail);

    // Only the table there: asked, No keeps the dialog for another name.
    std::filesystem::remove(out + "/scene.bmp");
    driver.TakeLog();
    driver.ChooseFile(QString::fromStdString(out + "/scene.bmp"));
    driver.Answer(win::IDNO, "scene.bmp or scene.tab exists; replace it/them?");
    // The name for the second try. After No the export goes on with it, writes both files under
    // that name and leaves scene.bmp missing.
    driver.ChooseFile(QString::fromStdString(out + "/other.bmp"));
    view_->OnExport();
    EXPECT_FALSE(std::filesystem::exists(out + "/scene.bmp"));
    EXPECT_TRUE(std::filesystem::exists(out + "/other.bmp"));
    EXPECT_TRUE(std::filesystem::exists(out + "/other.tab"));
    EXPECT_TRUE(driver.TakeLog().join("\n").contains("Confirm File Replace"));
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    driver.SetMode(mode);

    // The grid extension is dropped whatever its case, while another extension stays in the name
    // before .bmp is added.
    EXPECT_EQ(CBmpTabDlg::ProposedName("/data/dem.GRD"), "dem.bmp");
    EXPECT_EQ(CBmpTabDlg::ProposedName("/data/dem.xyz"), "dem.xyz.bmp");
}

TEST_F(Drawing, PrintingStretchesThePictureToThePageWidth) {
    Load(CameraMaster());
    const QImage picture = Render();
    // 4000 across for 400 is ten times, so the picture covers 3000 of the 3200 rows and leaves a
    // white strip below.
    QImage page(4000, 3200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    ASSERT_TRUE(view_->PrintPicture(&painter, QRect(0, 0, 4000, 3200)));
    // Ended before the page is read, so that all drawing has reached the image.
    painter.end();
    EXPECT_EQ(QColor(page.pixel(5, 5)), QColor(picture.pixel(0, 0)));
    // One picture pixel covers 10 x 10 on the page: 3995 / 10 and 2995 / 10 fall in the last
    // pixel, (399, 299).
    EXPECT_EQ(QColor(page.pixel(3995, 2995)), QColor(picture.pixel(399, 299)));
    EXPECT_EQ(QColor(page.pixel(2000, 3005)), QColor(Qt::white));
    EXPECT_TRUE(Near(page.pixel(2000, 1500), 197, 121, 44, 3));
}

// Clicking twice at one point picks once; moving away clears the tip; a right click asks for
// the scene properties.
TEST_F(Drawing, ViewPicksOnReleaseAndAsksForTheSheetOnARightClick) {
    Load(CameraMaster());
    view_->resize(440, 340);
    view_->show();
    ASSERT_TRUE(view_->RenderScene());
    std::vector<int> commands;
    // The commands are collected instead of being carried out, so no sheet opens during the test.
    view_->sendCommand = [&](int id) { commands.push_back(id); };
    QWidget *port = view_->viewport();
    auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(port->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 150});
    ASSERT_EQ(view_->TipText().left(8), "master: ");
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 150});
    EXPECT_EQ(view_->TipText().left(8), "master: ");
    // Moving clears the tip but not the remembered point, so the next release at the old point
    // still counts as the same.
    send(QEvent::MouseMove, Qt::NoButton, {210, 150});
    EXPECT_TRUE(view_->TipText().isEmpty());
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 150}); // the same point: no pick
    EXPECT_TRUE(view_->TipText().isEmpty());
    // The request comes with the press of the right button, without waiting for its release.
    send(QEvent::MouseButtonPress, Qt::RightButton, {20, 20});
    EXPECT_EQ(commands, (std::vector<int>{32787}));
}

TEST_F(Drawing, FrameShrinksToAPictureSmallerThanTheScreen) {
    Load(CameraMaster());
    QMainWindow frame;
    auto *view = new CKsView(*doc_);
    // The frame takes ownership of this view and deletes it. The frame ends with the test body,
    // while the document is still alive.
    frame.setCentralWidget(view);
    frame.resize(900, 700);
    frame.show();
    doc_->scenePending = 0;
    // With a render pending and no scene pending, the next painting renders and then fits the
    // frame to the picture.
    view->renderPending = true;
    view->OnDraw();
    EXPECT_EQ(view->Picture().size(), QSize(400, 300));
    EXPECT_FALSE(view->renderPending);
    EXPECT_EQ(view->viewport()->size(), QSize(400, 300));
    EXPECT_LT(frame.width(), 900);
    // Painting again keeps the picture without rendering.
    const qint64 before = view->Picture().cacheKey();
    view->OnDraw();
    EXPECT_EQ(view->Picture().cacheKey(), before);
    // While the sheet is open painting neither resizes nor renders.
    frame.resize(900, 700);
    // Size and pending flags are set up as they were when the frame did shrink and render, so only
    // the open sheet can hold both back.
    doc_->sheetOpen = 1;
    doc_->scenePending = 1;
    doc_->RequestRedraw(); // does nothing while the sheet is open
    view->OnDraw();
    EXPECT_EQ(frame.width(), 900);
    EXPECT_EQ(view->Picture().cacheKey(), before);
    EXPECT_FALSE(view->renderPending);
    doc_->sheetOpen = 0;
    view_.reset(); // the fixture's view hands the document to the frame's
}

TEST(OpenGLWindow, DefaultsDrawTheTestFan) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs a display (xvfb-run)";
    CKsOpenGLWnd window;
    window.resize(200, 200);
    window.show();
    const QImage shot = window.grabFramebuffer();
    ASSERT_EQ(shot.size(), QSize(200, 200));
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(0, 0, 0));
    int coloured = 0;
    // Every fifth pixel each way gives 1600 samples. More than 40 must be other than black, so a
    // few stray pixels are not enough.
    for (int y = 0; y < 200; y += 5)
        for (int x = 0; x < 200; x += 5)
            coloured += Brightness(shot.pixel(x, y)) > 0;
    EXPECT_GT(coloured, 40);
}

TEST(Program, ShowsTheLitGridInItsWindow) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs a display (xvfb-run)";
    TempDir dir;
    std::string grid = WriteGrid(dir.File("master.grd"), CameraMaster());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The registry is placed in the test's own folder, which the program receives through its
    // environment and which goes with the test.
    env.insert("OVRELLE_REGISTRY", QString::fromStdString(dir.File("registry")));
    // The program is ended from outside; its leak report would only list the driver.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    program.setProcessEnvironment(env);
    program.start(KESTRANE_PROGRAM, {QString::fromStdString(grid)});
    ASSERT_TRUE(program.waitForStarted());
    // Opening the grid shows the scene sheet first: Enter presses its OK.
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const KeyCode enter = XKeysymToKeycode(display, XStringToKeysym("Return"));
    bool seen = false;
    // Looks up to 60 times, half a second apart, so about 30 seconds at most. It ends as soon as
    // the colour is found.
    for (int attempt = 0; attempt < 60 && !seen; ++attempt) {
        QThread::msleep(500);
        // Enter is sent on every fourth look, about every 2 seconds, because the moment the sheet
        // opens is not known. One key sent too early would be lost.
        if (attempt % 4 == 3) {
            XTestFakeKeyEvent(display, enter, True, CurrentTime);
            XTestFakeKeyEvent(display, enter, False, CurrentTime);
            // Xlib holds requests back in a buffer, and without the flush the key events might
            // wait there.
            XFlush(display);
        }
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The whole screen is searched on every fourth pixel each way, since the place of the
        // window is not known. The colour is that of the flat master in the drawing tests.
        for (int y = 0; y < shot.height() && !seen; y += 4)
            for (int x = 0; x < shot.width() && !seen; x += 4)
                seen = Near(shot.pixel(x, y), 197, 121, 44, 2);
    }
    XCloseDisplay(display);
    // The program is ended and waited for before the result is checked, so it does not outlive the
    // test when the colour was not found.
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(seen);
}

} // namespace
