// The bitmap library: BMP files of both header kinds, bare bitmaps, storing and converting,
// palettes and RGBA pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "bitmap_utils.h"
#include "ovwin/message_box.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

// Reads the file through stream buffer iterators, byte for byte. A file that can't be opened gives
// an empty vector, so callers check the size before they index into it.
std::vector<uint8_t> Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, destroyed at the end of the statement. That flushes and closes the
// file, so a load on the next line sees all the bytes. A failed write isn't reported here.
void Write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Appends the object bytes of v in the machine's own order, which matches the file format on a
// little-endian machine. Callers name T explicitly because it sets the field width: a bare literal
// such as 1 would deduce int and take four bytes where the header wants two.
template <typename T> void Append(std::vector<uint8_t> *out, T v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out->insert(out->end(), p, p + sizeof v);
}

// Copies the header out instead of casting the byte pointer, which avoids alignment and aliasing
// trouble. The block must hold at least 40 bytes.
BitmapInfoHeader Header(const PackedDib &dib) {
    BitmapInfoHeader h;
    std::memcpy(&h, dib.data(), 40);
    return h;
}

// 2 x 2, 24 bits: bottom row red, green; top row blue, white.
PackedDib TwoByTwo() {
    PackedDib dib = MakeDib(2, 2, 24);
    uint8_t *p = DibBits(dib);
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. Two pixels take 6 bytes and each
    // row is padded to 8, which makes 16 in all.
    const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::memcpy(p, rows, 16);
    return dib;
}

// A file with the 12-byte header and 256 three-byte entries, 4 x 2 pixels of 8 bits.
std::vector<uint8_t> CoreHeaderFile() {
    std::vector<uint8_t> f = {'B', 'M'};
    Append<uint32_t>(&f, 0);
    Append<uint32_t>(&f, 0);
    // Offset of the pixels from the start of the file: 14 + 12 + 768 = 794.
    Append<uint32_t>(&f, 14 + 12 + 768);
    Append<uint32_t>(&f, 12);
    // Width and height are 16-bit fields in the 12-byte header, unlike the 32-bit ones of the
    // 40-byte header.
    Append<uint16_t>(&f, 4);
    Append<uint16_t>(&f, 2);
    Append<uint16_t>(&f, 1);
    Append<uint16_t>(&f, 8);
    for (int i = 0; i < 256; ++i) {
        f.push_back(uint8_t(i));     // blue
        f.push_back(uint8_t(255 - i)); // green
        f.push_back(7);              // red
    }
    // Four 8-bit pixels fill a row to a multiple of four, so no padding is needed and the first
    // row is 1 to 4.
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8})
        f.push_back(v);
    return f;
}

// Replaces the message box with a recorder, so a test can check which messages the library raised
// and none waits for a click.
class Bitmaps : public testing::Test {
protected:
    void SetUp() override {
        previous_ = win::SetMessageBoxHook([this](void *, const std::string &text,
                                                  const std::string &caption, unsigned) {
            messages_.push_back(caption + "|" + text);
            return win::IDOK;
        });
    }
    // The installed hook captures this fixture, so the earlier one must be put back before the
    // fixture is destroyed.
    void TearDown() override { win::SetMessageBoxHook(previous_); }
    TempDir dir_;
    // Each entry is caption, a bar, then text, in the order raised.
    std::vector<std::string> messages_;
    win::MessageBoxHook previous_;
};

TEST_F(Bitmaps, CoreHeaderBecomesTheLongHeaderWithFourByteEntries) {
    Write(dir_.File("core.bmp"), CoreHeaderFile());
    std::optional<PackedDib> dib = LoadBmpFile(dir_.File("core.bmp"));
    ASSERT_TRUE(dib);
    BitmapInfoHeader h = Header(*dib);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 4);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biClrUsed, 256u);
    // The 12-byte header has no image size field, so the loader has to work this out: 2 rows of 4
    // bytes.
    EXPECT_EQ(h.biSizeImage, 8u);
    ASSERT_EQ(dib->size(), 40u + 1024u + 8u);
    // Entry 5 was written as 5, 255 - 5 = 250 and 7. It now starts at 5 * 4 instead of 5 * 3, with
    // a fourth byte of zero.
    const uint8_t *entry5 = dib->data() + 40 + 5 * 4;
    EXPECT_EQ(entry5[0], 5);
    EXPECT_EQ(entry5[1], 250);
    EXPECT_EQ(entry5[2], 7);
    EXPECT_EQ(entry5[3], 0);
    EXPECT_EQ((*dib)[40 + 1024], 1);
    EXPECT_EQ(dib->back(), 8);
}

TEST_F(Bitmaps, BareBitmapWithoutFileHeaderLoads) {
    PackedDib two = TwoByTwo();
    Write(dir_.File("bare.dib"), two);
    std::optional<PackedDib> dib = LoadBmpFile(dir_.File("bare.dib"));
    ASSERT_TRUE(dib);
    EXPECT_EQ(*dib, two);
}

TEST_F(Bitmaps, StoringWritesTheFileHeaderAndTheBlock) {
    PackedDib two = TwoByTwo();
    ASSERT_EQ(StoreBmpFile(dir_.File("a.bmp"), two), 1);
    std::vector<uint8_t> a = Bytes(dir_.File("a.bmp"));
    // 14 bytes of file header, 40 of bitmap header and 16 of pixels make 70; the pixels therefore
    // start at 14 + 40 = 54.
    ASSERT_EQ(a.size(), 70u);
    uint32_t size, offset;
    std::memcpy(&size, a.data() + 2, 4);
    std::memcpy(&offset, a.data() + 10, 4);
    EXPECT_EQ(a[0], 'B');
    EXPECT_EQ(a[1], 'M');
    EXPECT_EQ(size, 70u);
    EXPECT_EQ(offset, 54u);
    // Asking for the depth and compression the picture already has must give the same file as a
    // plain store.
    ASSERT_EQ(StoreBmpAs(dir_.File("b.bmp"), two, 24, 0), 1);
    EXPECT_EQ(Bytes(dir_.File("b.bmp")), a);
    std::optional<PackedDib> back = LoadBmpFile(dir_.File("a.bmp"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, two);
    // The subdirectory was not created by this test, so the file can't be opened and the result is
    // 0 instead of 1.
    EXPECT_EQ(StoreBmpFile(dir_.File("missing/x.bmp"), two), 0);
}

TEST_F(Bitmaps, ThirtyTwoBitPictureIsConvertedAndKept) {
    PackedDib dib = MakeDib(3, 1, 32);
    // On a little-endian machine 0x112233 lies in memory as 33 22 11 00, which is blue, green, red
    // and an unused byte.
    const uint32_t pixels[3] = {0x112233, 0x445566, 0x778899};
    std::memcpy(DibBits(dib), pixels, 12);
    const PackedDib before = dib;
    ASSERT_EQ(StoreBmpAs(dir_.File("c.bmp"), dib, 24, 0), 1);
    // The conversion must work on a copy: the caller's block stays as it was.
    EXPECT_EQ(dib, before);
    std::optional<PackedDib> stored = LoadBmpFile(dir_.File("c.bmp"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(Header(*stored).biBitCount, 24);
    const uint8_t *p = DibBits(*stored);
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    // The third pixel starts at byte 2 * 3 = 6 once the unused fourth bytes are gone.
    EXPECT_EQ(p[6], 0x99);
    EXPECT_EQ(p[8], 0x77);
}

TEST_F(Bitmaps, ReformatKeepsToItsTableOfRequests) {
    const PackedDib two = TwoByTwo();
    EXPECT_FALSE(ReformatDib(two, 24, 1));
    EXPECT_FALSE(ReformatDib(two, 0, 1)); // run length only of an 8-bit source
    EXPECT_FALSE(ReformatDib(two, 16, 2));
    EXPECT_FALSE(ReformatDib(two, 12, 0));
    std::optional<PackedDib> eight = ReformatDib(two, 8, 0);
    ASSERT_TRUE(eight);
    // The popularity palette holds colours of 5-6-5 bits: the way back gives those.
    PackedDib quantised = two;
    uint8_t *q = DibBits(quantised);
    // Index 1 of each three is green and keeps six bits, so 255 becomes 252; blue and red keep
    // five, so 255 becomes 248. Rows start 8 bytes apart, and the two padding bytes are left
    // alone.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 6; ++i)
            q[row * 8 + i] &= i % 3 == 1 ? 0xFC : 0xF8;
    std::optional<PackedDib> again = ReformatDib(*eight, 24, 0);
    ASSERT_TRUE(again);
    // Compares whole blocks, so the header and the padding must match as well as the colours.
    EXPECT_EQ(*again, quantised);
    // Run-length 8 and 4 decode to the same colours.
    for (int bits : {8, 4}) {
        std::optional<PackedDib> rle = ReformatDib(two, bits, bits == 8 ? 1 : 2);
        ASSERT_TRUE(rle) << bits;
        EXPECT_EQ(Header(*rle).biCompression, bits == 8 ? 1u : 2u);
        std::optional<PackedDib> back = ReformatDib(*rle, 24, 0);
        ASSERT_TRUE(back) << bits;
        EXPECT_EQ(*back, quantised) << bits;
    }
    // Compression 3 is bit fields: three 32-bit masks follow the 40-byte header, red first. 0xF800
    // is the top five of 16 bits.
    std::optional<PackedDib> sixteen = ReformatDib(two, 16, 3);
    ASSERT_TRUE(sixteen);
    uint32_t redMask;
    std::memcpy(&redMask, sixteen->data() + 40, 4);
    EXPECT_EQ(redMask, 0xF800u);
    std::optional<Palette> palette = MakeDibPalette(*sixteen);
    ASSERT_TRUE(palette);
    EXPECT_TRUE(messages_.empty());
    // Each of the four colours occurs once, so the lower 5-6-5 value goes first: blue 0x001F,
    // green 0x07E0, red 0xF800, white 0xFFFF. Blue is therefore entry 0 and white entry 3.
    EXPECT_EQ((*palette)[0], (PaletteEntry{0, 0, 248, 0}));
    EXPECT_EQ((*palette)[3], (PaletteEntry{248, 252, 248, 0}));
}

TEST_F(Bitmaps, RgbaOfWholePictureStartsAtTheBottomRow) {
    uint8_t rgba[16] = {};
    // The output is red, green, blue with the last argument as alpha, and has no row padding: 2 *
    // 2 * 4 = 16 bytes.
    ASSERT_TRUE(DibToRgba(0, 0, 2, 2, TwoByTwo(), rgba, 200));
    const uint8_t expected[16] = {255, 0, 0, 200, 0, 255, 0, 200,
                                  0, 0, 255, 200, 255, 255, 255, 200};
    EXPECT_EQ(std::memcmp(rgba, expected, 16), 0);
    // The top-right pixel alone: y0 counts from the top.
    uint8_t one[4] = {};
    ASSERT_TRUE(DibToRgba(1, 0, 1, 1, TwoByTwo(), one, 9));
    // Red and blue both at 255 are enough to tell white from the other three colours.
    EXPECT_EQ(one[0], 255);
    EXPECT_EQ(one[2], 255);
    std::optional<PackedDib> four = ReformatDib(TwoByTwo(), 4, 0);
    ASSERT_TRUE(four);
    uint8_t untouched[16] = {};
    // A 4-bit picture is refused before anything is written; a converted first pixel would be red
    // and change byte 0.
    EXPECT_FALSE(DibToRgba(0, 0, 2, 2, *four, untouched, 255));
    EXPECT_EQ(untouched[0], 0);
}

TEST_F(Bitmaps, StrangeMasksGiveTheHalftonePalette) {
    // Header, three masks and one row of two 16-bit pixels.
    PackedDib dib(40 + 12 + 4, 0);
    BitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    std::memcpy(dib.data(), &h, 40);
    // The red and green masks each have a gap in their run of bits, and the blue mask is empty.
    const uint32_t masks[3] = {0xF0F0, 0x0F0F, 0};
    std::memcpy(dib.data() + 40, masks, 12);
    std::optional<Palette> palette = MakeDibPalette(dib);
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->size(), 256u);
    // In binary 9 is 00 001 001. Blue has the top two bits in steps of 64, red and green three
    // bits each in steps of 32, so 255 gives 224, 224, 192.
    EXPECT_EQ((*palette)[9], (PaletteEntry{32, 32, 0, 0}));
    EXPECT_EQ((*palette)[255], (PaletteEntry{224, 224, 192, 0}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Problem?|These DWORD masks look strange!\n\nI'm going to substitute "
                            "a halftone palette.");
}

TEST_F(Bitmaps, PopularityPaletteTakesTheCommonestColourFirst) {
    PackedDib dib = MakeDib(3, 1, 24);
    // Two red pixels, one blue, then three bytes of padding. If the padding were counted as a
    // pixel, black would tie with blue and take entry 1.
    const uint8_t row[12] = {0, 0, 200, 0, 0, 200, 250, 0, 0, 0, 0, 0};
    std::memcpy(DibBits(dib), row, 12);
    std::optional<Palette> palette = MakeDibPalette(dib);
    ASSERT_TRUE(palette);
    EXPECT_EQ((*palette)[0], (PaletteEntry{200, 0, 0, 0}));
    // Five bits of blue are kept: 250 & 0xF8 is 248, while 200 passes unchanged.
    EXPECT_EQ((*palette)[1], (PaletteEntry{0, 0, 248, 0}));
    EXPECT_EQ((*palette)[2], (PaletteEntry{0, 0, 0, 0})); // equal counts: lower colour first
    // Here the same bytes are read in fours, as blue, green, red and a spare byte, so the first
    // quad is 0, 0, 200, 0.
    Palette quads = CreatePaletteFromQuads(row, 2);
    EXPECT_EQ(quads[0], (PaletteEntry{200, 0, 0, 0}));
    EXPECT_EQ(CreateRGB332Palette()[73], (PaletteEntry{32, 32, 64, 0}));
}

// Pictures that would make a read leave the block are refused.
TEST_F(Bitmaps, DamagedFilesAreRefused) {
    struct Case {
        const char *name;
        int32_t width, height;
        uint16_t bits;
        uint32_t compression, imageSize, colours;
        size_t pixelBytes;
    };
    // Each row breaks one rule. The 40000-byte row is complete, so only its width can be refused;
    // 2 x 2 at 24 bits needs 16 bytes, which 10 bytes of pixels or an image size of 8 can't cover.
    const Case cases[] = {
        {"zero width", 0, 2, 24, 0, 0, 0, 16},
        {"top-down", 2, -2, 24, 0, 0, 0, 16},
        {"too wide", 40000, 1, 8, 0, 0, 0, 40000},
        {"too many colours", 2, 2, 8, 0, 0, 300, 8},
        {"pixels beyond the end", 2, 2, 24, 0, 0, 0, 10},
        {"image size below the rows", 2, 2, 24, 0, 8, 0, 16},
        {"unknown compression", 2, 2, 24, 7, 0, 0, 16},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f;
        Append<uint32_t>(&f, 40);
        Append<int32_t>(&f, c.width);
        Append<int32_t>(&f, c.height);
        Append<uint16_t>(&f, 1);
        Append<uint16_t>(&f, c.bits);
        Append<uint32_t>(&f, c.compression);
        Append<uint32_t>(&f, c.imageSize);
        Append<uint32_t>(&f, 0);
        Append<uint32_t>(&f, 0);
        Append<uint32_t>(&f, c.colours);
        Append<uint32_t>(&f, 0);
        // Up to 8 bits a palette precedes the pixels, and a count of 0 stands for 256 entries. A
        // count of 300 is capped here, so the file has a full palette and just the count in the
        // header is wrong.
        f.resize(f.size() + (c.bits <= 8 ? std::min<uint32_t>(c.colours ? c.colours : 256, 256) * 4
                                         : 0) + c.pixelBytes);
        // Opening for output truncates, so the long file of an earlier case leaves no bytes
        // behind.
        Write(dir_.File("bad.bmp"), f);
        EXPECT_FALSE(LoadBmpFile(dir_.File("bad.bmp"))) << c.name;
    }
    // Five bytes are fewer than the 14 of a file header, though the signature is right.
    Write(dir_.File("short.bmp"), {'B', 'M', 1, 2, 3});
    EXPECT_FALSE(LoadBmpFile(dir_.File("short.bmp")));
    EXPECT_FALSE(LoadBmpFile(dir_.File("none.bmp")));
    std::vector<uint8_t> odd = CoreHeaderFile();
    // Byte 14 is the low byte of the header size, just past the file header. The rest of this file
    // is the one that loads in the first test.
    odd[14] = 64; // header size 64
    Write(dir_.File("odd.bmp"), odd);
    EXPECT_FALSE(LoadBmpFile(dir_.File("odd.bmp")));
}

} // namespace
