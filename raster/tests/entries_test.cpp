// The plug-in's frame as the host sees it: the descriptor, the exported numbers, the host
// option and the status word.
#include "grid_fixtures.h"

#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace fixtures;

namespace {

TEST(HandlerInfo, FillsTheDescriptorByteForByte) {
    uint8_t buffer[1068 + 8];
    // The fill makes two things visible: a byte of the record that was left unwritten, and a write
    // past its end.
    std::memset(buffer, 0xAB, sizeof buffer);
    ASSERT_EQ(OV_NUMBERED_ENTRY(101)(reinterpret_cast<RasterHandlerInfo *>(buffer)), 1);

    // Everything not set below is expected to be 0, so the handler must clear the unused rest of
    // each text field as well. The copies of 12 and 3 characters leave out the terminator, which
    // these zeros supply.
    uint8_t expected[1068] = {};
    expected[0] = 1;
    std::memcpy(expected + 2, "ovraster.RHL", 12);
    std::memcpy(expected + 514, "Brivane Grid", 12);
    expected[1026] = 2;
    std::memcpy(expected + 1028, "grd", 3);
    std::memcpy(expected + 1038, "grc", 3);
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
    // Nothing beyond the record is touched.
    for (size_t i = 1068; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], 0xAB);
}

TEST(HostOption, KeepsOnlyBitZeroAndStoresTheValueWhenItIsSet) {
    HostRasterObject object{};
    object.optionValue = 99;
    // Bits 1 and 2 are set but bit 0 is not: the option comes back as 0 and the object keeps its
    // 99. The call returns 0 here and in the accepted case below, so the result does not tell them
    // apart.
    RasterHostOption option{0x6, 1234};
    EXPECT_EQ(OV_NUMBERED_ENTRY(126)(&object, &option), 0);
    EXPECT_EQ(option.option, 0u);
    EXPECT_EQ(object.optionValue, 99u);

    option = RasterHostOption{0x7, 1234};
    EXPECT_EQ(OV_NUMBERED_ENTRY(126)(&object, &option), 0);
    EXPECT_EQ(option.option, 1u);
    EXPECT_EQ(object.optionValue, 1234u);
}

TEST(Module, ExportsEveryNumberAndNoNames) {
    // This test goes through the loader and the built module, because the export table can only be
    // checked there.
    win::Module module = win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovraster.rhl");
    ASSERT_NE(module, nullptr) << win::LastLoaderMessage();
    for (int n = 101; n <= 126; ++n)
        EXPECT_NE(win::GetProcByNumber(module, n), nullptr) << n;
    // The neighbours on both sides of 101 to 126 must be absent, so a number added to the module
    // has to be added here too.
    EXPECT_EQ(win::GetProcByNumber(module, 100), nullptr);
    EXPECT_EQ(win::GetProcByNumber(module, 127), nullptr);
    EXPECT_EQ(win::GetProcAddress(module, "rhGetInfo"), nullptr);
    EXPECT_EQ(win::GetProcAddress(module, "rhOpen"), nullptr);

    // The module's own descriptor, through the number the host binds.
    auto info = reinterpret_cast<RhGetInfoFn>(win::GetProcByNumber(module, kRhGetInfo));
    RasterHandlerInfo descriptor{};
    ASSERT_EQ(info(&descriptor), 1);
    EXPECT_STREQ(descriptor.handlerName, "ovraster.RHL");
    // The function pointer is dead after this, so the module is released last. The descriptor is a
    // local copy.
    win::FreeLibrary(module);
}

TEST(Status, OpenLeavesTheClassifiedReasonAndSuccessfulCallsClearIt) {
    Scratch scratch;
    Display missing;
    EXPECT_EQ(OV_NUMBERED_ENTRY(103)(&missing.Object(), scratch.Path("absent.grd").c_str(), 0), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(108)(&missing.Object()), uint32_t{kRasterStatusCannotOpen});

    // A numeric file is tried as a classified one first, which leaves "not this kind".
    std::string path = scratch.Write("a.grd", NumericBytes({}));
    Display display;
    ASSERT_TRUE(display.Open(path));
    // A successful open can leave a status other than Ok. Callers must judge an open by its return
    // value and read the status only after a failure.
    EXPECT_EQ(display.Status(), uint32_t{kRasterStatusNotThisKind});
    ASSERT_TRUE(display.ReadAll());
    EXPECT_EQ(display.Status(), uint32_t{kRasterStatusOk});
    EXPECT_EQ(display.Close(), 1);
    // Closing clears the pointer in the host object, which is what lets the second close below
    // find nothing to do.
    EXPECT_EQ(display.Object().displayState, nullptr);
    // A host object without a display closes quietly.
    EXPECT_EQ(display.Close(), 1);
}

TEST(Open, FillsTheHostObject) {
    Scratch scratch;
    NumericSpec numeric;
    numeric.ncols = 5;
    numeric.nrows = 3;
    numeric.xmax = 4;
    numeric.ymax = 2;
    std::string grd = scratch.Write("n.grd", NumericBytes(numeric));
    Display n;
    ASSERT_TRUE(n.Open(grd));
    EXPECT_STREQ(n.Object().path, grd.c_str());
    EXPECT_EQ(n.Object().width, 5u);
    EXPECT_EQ(n.Object().height, 3u);
    EXPECT_EQ(n.Object().pixelFormat, uint32_t{kRasterPixelRGB});
    EXPECT_NE(n.Handle(), nullptr);

    ClassifiedSpec classified;
    std::string grc = scratch.Write("c.grc", ClassifiedBytes(classified));
    Display c;
    // Leftover values go in first, to prove that opening overwrites these fields. Despite its
    // name, classified is 0 even after a classified grid has opened.
    c.Object().classified = 7;
    c.Object().palette = &c;
    ASSERT_TRUE(c.Open(grc));
    EXPECT_EQ(c.Object().classified, 0u);
    EXPECT_EQ(c.Object().palette, nullptr);
    EXPECT_EQ(c.Object().extra, nullptr);
    // Both displays are open at the same time, so each needs a state of its own.
    EXPECT_NE(c.Handle(), n.Handle());
}

TEST(Open, RefusesAPathThatDoesNotFitTheHostObject) {
    Scratch scratch;
    std::string folder;
    // Five folders of 101 characters make 505, and the file name adds 8, so the path passes 512
    // wherever the scratch folder lies. One long name would not do, since file systems commonly
    // limit a single name to 255. Each level is created in turn because create_directory makes
    // just one.
    for (int i = 0; i < 5; ++i) {
        folder += std::string(100, 'd') + "/";
        std::filesystem::create_directory(scratch.Path(folder));
    }
    std::string path = scratch.Write(folder + "long.grd", NumericBytes({}));
    ASSERT_GE(path.size(), 512u);
    // The file itself is a valid grid, so the question whether it can be opened gets a yes. Only
    // the open that follows has to store the path, and it refuses.
    EXPECT_EQ(OV_NUMBERED_ENTRY(102)(path.c_str()), 1);
    Display display;
    EXPECT_EQ(OV_NUMBERED_ENTRY(103)(&display.Object(), path.c_str(), 0), 0);
    EXPECT_EQ(display.Status(), uint32_t{kRasterStatusCannotOpen});
}

TEST(Calls, WithoutAnOpenDisplayFailQuietly) {
    HostRasterObject object{};
    RasterRect rect{0, 0, 2, 2};
    // The starting value 77 shows that a failed call still sets the width to 0.
    uint32_t width = 77;
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &rect, &rect, 1.0, &width), 0);
    EXPECT_EQ(width, 0u);
    const uint8_t *pixels = nullptr;
    int16_t flag;
    EXPECT_EQ(OV_NUMBERED_ENTRY(105)(&object, 0, &pixels, &flag), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 0);
    // A state pointer that is not one of the plug-in's is never followed.
    int foreign = 0;
    // An int is far smaller than a display state, so following this pointer would read beyond it.
    // Closing such an object still counts as success.
    object.displayState = &foreign;
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &rect, &rect, 1.0, &width), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(107)(&object), 1);
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(nullptr, &rect, &rect, 1.0, &width), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(102)(nullptr), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(101)(nullptr), 0);
}

} // namespace
