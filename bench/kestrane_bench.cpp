// The viewer's two heavy paths: reading a large 24-bit BMP into RGBA pixels (drapes and
// backdrops), and rendering a large grid with a large drape at full-HD size on the X server
// (llvmpipe). Run by bench/kestrane_peer.sh beside Pillow and VTK.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bitmap_utils.h"
#include "ks_doc.h"
#include "ks_view.h"

using namespace kestrane;

namespace {

// KESTRANE_BENCH_BMP lets the caller choose the picture, so that another program can be timed on
// the same file.
std::string BenchBmpPath() {
    const char *path = std::getenv("KESTRANE_BENCH_BMP");
    return path ? path : "/tmp/kestrane_bench_8192.bmp";
}

// An 8192 x 8192 24-bit picture of a smooth colour field (written once).
void WriteLargeBmp(const std::string &path) {
    // A file that can be opened is kept as it is, so after a change to the pattern below the old
    // picture must be deleted by hand.
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return;
    }
    PackedDib dib = MakeDib(8192, 8192, 24);
    uint8_t *p = DibBits(dib);
    // 8192 pixels of 3 bytes make 24576 bytes, already a multiple of four, so these rows need no
    // padding.
    const size_t row = DibRowSize(24, 8192);
    for (size_t y = 0; y < 8192; ++y)
        for (size_t x = 0; x < 8192; ++x) {
            // The casts keep the low 8 bits, so the pattern repeats every 256 pixels. At x = 300,
            // y = 5 the bytes are 44, 5 and 41.
            uint8_t *q = p + y * row + x * 3;
            q[0] = uint8_t(x), q[1] = uint8_t(y), q[2] = uint8_t(x ^ y);
        }
    StoreBmpFile(path, dib);
}

void BM_LoadBmpToRgba(benchmark::State &state) {
    const std::string path = BenchBmpPath();
    WriteLargeBmp(path);
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        std::optional<PackedDib> dib = LoadBmpFile(path);
        if (!dib) {
            state.SkipWithError("cannot read the picture");
            break;
        }
        // Clearing the 256 MiB buffer is part of each timed pass, but only the first pass has to
        // allocate it.
        rgba.assign(size_t(8192) * 8192 * 4, 0);
        DibToRgba(0, 0, 8192, 8192, *dib, rgba.data(), 255);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_LoadBmpToRgba)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 2000 x 2000 grid of rolling hills under a 4096 x 4096 drape, drawn at 1920 x 1080.
void BM_RenderGridWithDrape(benchmark::State &state) {
    // QApplication keeps references to argc and argv, so they must live as long as it does. It is
    // static and never deleted, because a process may have only one and this function can be
    // entered again.
    static int argc = 1;
    static char name[] = "kestrane_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    CKsDoc doc;
    CKsView view(doc);
    doc.AllocateSceneBuffers();
    GridLayer grid;
    grid.ncols = grid.nrows = 2000;
    grid.xmin = grid.ymin = 0;
    // 1999 steps between 2000 nodes give a cell of 10.
    grid.xmax = grid.ymax = 19990;
    grid.zmin = 0;
    grid.zmax = 1000;
    grid.heights.resize(size_t(2000) * 2000);
    // The product of sine and cosine lies within -1 and 1, so the codes stay within 1 and 65535. A
    // product of 0 gives 32768.
    for (uint32_t r = 0; r < 2000; ++r)
        for (uint32_t c = 0; c < 2000; ++c)
            grid.heights[size_t(r) * 2000 + c] =
                uint16_t(1 + 32767 * (1 + std::sin(c / 90.0) * std::cos(r / 70.0)));
    grid.MaxClipExtentX = grid.MaxClipExtentY = 2000;
    grid.inflections = {{0.0f, 0x00FF00}, {1000.0f, 0x0000FF}};
    grid.PlaceInModel(3.0, 0, 0);
    grid.UpdateScales();
    DrapeLayer drape;
    drape.right = drape.top = 4096;
    drape.AllocatePixels(4096 * 4096);
    // Four bytes per pixel, the last one set to 255. A row is 16384 bytes, so the first byte
    // changes every 1024 pixels and the second every 4.
    for (size_t i = 0; i < drape.pixels.size(); i += 4)
        drape.pixels[i] = uint8_t(i >> 12), drape.pixels[i + 1] = uint8_t(i >> 4),
        drape.pixels[i + 3] = 255;
    drape.Alpha = 1.0;
    drape.Visible = true;
    // The drape is moved into the grid and the grid into the document, so both must be complete by
    // here and the locals are not used again.
    grid.drapes.push_back(std::move(drape));
    doc.grids.push_back(std::move(grid));
    doc.InitScene();
    doc.ResetCamera();
    doc.scene->BitmapWidth = 1920;
    doc.scene->BitmapHeight = 1080;
    for (auto _ : state) {
        if (!view.RenderScene()) {
            state.SkipWithError("no rendering context (needs an X display)");
            break;
        }
        benchmark::DoNotOptimize(view.Picture().constBits());
    }
}
BENCHMARK(BM_RenderGridWithDrape)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The library's own main is enough, as the only setting of this program comes from the
// environment.
BENCHMARK_MAIN();
