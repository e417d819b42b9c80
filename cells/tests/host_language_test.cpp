// The host-language forms: flat grid records, host colours, number and text conversions, and
// the second export names host languages bind.
#include "test_support.h"

#include "ovwin/module.h"

namespace cells_test {
namespace {

// Two colour orders meet in these tests. GridProps keeps red in the lowest byte, so 255 is red
// there; the MB colour calls keep blue in the lowest byte, so 255 is blue. Mixing them up swaps
// red and blue and leaves green right.
constexpr uint32_t kBlue = 0x00FF0000; // 0x00BBGGRR
constexpr int32_t kHostRed = 16711680; // red * 65536

// Buffers for every text of a GridProps, each with room for its record field.
struct PropsBuffers {
    // Each buffer has one byte beyond the capacity of its field, so that a text filling the field
    // still gets its terminator.
    char path[OV_PATH_CAPACITY + 1] = "";
    char tabPath[OV_PATH_CAPACITY + 1] = "";
    char coordSys[OV_COORDSYS_CAPACITY + 1] = "";
    char coordSysName[OV_COORDSYS_CAPACITY + 1] = "";
    char description[OV_DESCRIPTION_CAPACITY + 1] = "";
    char unitsName[OV_UNITS_NAME_CAPACITY + 1] = "";
    char zUnitsText[OV_Z_UNITS_CAPACITY + 1] = "";
    GridProps props;

    // The 0xA5 filling makes members that a call did not write recognisable. The pointers are set
    // after it because the memset covers them too. They point into this same object, so a copy of
    // a PropsBuffers would still refer to the buffers of the first.
    PropsBuffers() {
        std::memset(&props, 0xA5, sizeof props);
        props.path = path;
        props.tabPath = tabPath;
        props.coordSys = coordSys;
        props.coordSysName = coordSysName;
        props.description = description;
        props.unitsName = unitsName;
        props.zUnitsText = zUnitsText;
    }
};

class HostFormTest : public GridTest {
protected:
    // A numeric grid being created with the stops (0, blue), (50, green), (100, red).
    GridHeader *RampGrid() {
        GridHeader *grid = CreateNumeric("ramp.tab", 3, 2, 0, 100);
        if (!grid)
            return nullptr;
        const ColourInflection stops[3] = {{0, 0, 0, 255}, {50, 0, 255, 0}, {100, 255, 0, 0}};
        EXPECT_EQ(ovSetInflections(grid, 3, stops), 0u);
        grid->numericInfo->shadeAzimuth = 315;
        // Setting the stops marks the grid as changed, so the flag is cleared to let the tests see
        // a known 0.
        grid->dirty = 0;
        return grid;
    }
};

TEST_F(HostFormTest, GridPropsCarryTheRecordWidenedAndOnlyTheStopsInUse) {
    GridHeader *grid = RampGrid();
    ASSERT_NE(grid, nullptr);
    PropsBuffers b;
    // Three stops are in use, so entry 3 is the first that must keep its filling. It is saved
    // before the call and compared byte for byte, as is the last entry, 63.
    const GridPropsInflection untouched = b.props.inflections[3];
    ASSERT_EQ(MBGetGridProps(grid, &b.props), 0u);
    EXPECT_EQ(std::string(b.path), grid->path);
    EXPECT_EQ(std::string(b.tabPath), Path("ramp.tab"));
    EXPECT_STREQ(b.coordSys, kCoordSys);
    EXPECT_STREQ(b.description, "test");
    EXPECT_STREQ(b.unitsName, "m");
    // A grid still being created has ID 0; opened grids count from 1.
    EXPECT_EQ(+(b.props.gridId), 0);
    EXPECT_EQ(+(b.props.ncols), 3);
    EXPECT_EQ(+(b.props.nrows), 2);
    // Three columns from 0 to 2 give a cell size of 1. The record's numbers arrive in the double
    // and 32-bit fields of the flat form.
    EXPECT_DOUBLE_EQ(+(b.props.xmax), 2.0);
    EXPECT_DOUBLE_EQ(+(b.props.cellSize), 1.0);
    EXPECT_DOUBLE_EQ(+(b.props.version), 2.0);
    EXPECT_EQ(+(b.props.gridType), OV_GRID_NUMERIC);
    EXPECT_EQ(+(b.props.bytesPerValue), 2);
    EXPECT_DOUBLE_EQ(+(b.props.zMax), 100.0);
    EXPECT_DOUBLE_EQ(+(b.props.shadeAzimuth), 315.0);
    ASSERT_EQ(+(b.props.inflectionCount), 3);
    EXPECT_DOUBLE_EQ(+(b.props.inflections[1].value), 50.0);
    // The first stop is pure blue, which lands in the third byte, and the last is pure red, which
    // lands in the lowest.
    EXPECT_EQ(+(b.props.inflections[0].colour), static_cast<int32_t>(kBlue));
    EXPECT_EQ(+(b.props.inflections[2].colour), 0x0000FF);
    EXPECT_EQ(std::memcmp(&b.props.inflections[3], &untouched, sizeof untouched), 0);
    EXPECT_EQ(std::memcmp(&b.props.inflections[63], &untouched, sizeof untouched), 0);
    EXPECT_EQ(+(b.props.dirty), 0);
    // The twin fills the same record.
    PropsBuffers twin;
    ASSERT_EQ(VBGetGridPropsStdCall(grid, &twin.props), 0u);
    // Only the bytes from xmin up to zUnitsText are compared, because the text pointers outside
    // that stretch refer to different buffers. The same filling in both objects keeps unwritten
    // entries equal.
    EXPECT_EQ(std::memcmp(&twin.props.xmin, &b.props.xmin,
                          offsetof(GridProps, zUnitsText) - offsetof(GridProps, xmin)),
              0);
    ASSERT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(HostFormTest, SetGridPropsCopiesBackWhatTheFileCanHoldAndRefusesTheRest) {
    GridHeader *grid = RampGrid();
    ASSERT_NE(grid, nullptr);
    PropsBuffers b;
    ASSERT_EQ(MBGetGridProps(grid, &b.props), 0u);
    std::strcpy(b.description, "relabelled");
    std::strcpy(b.zUnitsText, "metres");
    b.props.zUnitsCode = 65;
    // 0x82 has the top bit of a byte set and must come back as 0x82, not as a negative number.
    b.props.displayFlags = 0x82;
    b.props.inflectionCount = 2;
    // 0x00FFFF is full red and full green without blue in this order. The value is narrowed to
    // single precision in the grid record.
    b.props.inflections[1] = {80.0, 0x00FFFF};
    b.props.dirty = 1;
    b.props.coordSysName = nullptr; // left as it is
    // The call goes through the second name, so this half of the test also covers
    // VBSetGridPropsStdCall.
    ASSERT_EQ(VBSetGridPropsStdCall(grid, &b.props), 0u);
    EXPECT_STREQ(+(grid->description), "relabelled");
    EXPECT_STREQ(+(grid->numericInfo->zUnitsText), "metres");
    EXPECT_EQ(+(grid->numericInfo->zUnitsCode), 65);
    EXPECT_EQ(+(grid->displayFlags), 0x82);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 2);
    EXPECT_FLOAT_EQ(+(grid->numericInfo->inflections[1].value), 80.0f);
    EXPECT_EQ(+(grid->numericInfo->inflections[1].green), 255);
    EXPECT_EQ(+(grid->numericInfo->inflections[1].blue), 0);
    EXPECT_EQ(+(grid->dirty), 1);

    // Each change below would be written into a header that no longer matches its cells, or
    // would write past a field; the record stays as it was.
    struct Change {
        // Each case is a plain function pointer, which works because the lambdas capture nothing;
        // whatever they need comes in through the arguments.
        const char *what;
        void (*apply)(GridProps &, PropsBuffers &);
    };
    const Change changes[] = {
        {"columns", [](GridProps &p, PropsBuffers &) { p.ncols = 4; }},
        {"rows", [](GridProps &p, PropsBuffers &) { p.nrows = 1000; }},
        {"extent", [](GridProps &p, PropsBuffers &) { p.xmax = 4.0; }},
        {"cell size", [](GridProps &p, PropsBuffers &) { p.cellSize = 0.5; }},
        {"version", [](GridProps &p, PropsBuffers &) { p.version = 2.5; }},
        {"data kind", [](GridProps &p, PropsBuffers &) { p.dataKind = 1; }},
        {"cell width", [](GridProps &p, PropsBuffers &) { p.bytesPerValue = 4; }},
        {"grid type", [](GridProps &p, PropsBuffers &) { p.gridType = 2; }},
        {"grid id", [](GridProps &p, PropsBuffers &) { p.gridId = 7; }},
        {"stops", [](GridProps &p, PropsBuffers &) { p.inflectionCount = 65; }},
        {"negative stops", [](GridProps &p, PropsBuffers &) { p.inflectionCount = -1; }},
        {"description",
         [](GridProps &p, PropsBuffers &) {
             // The array is static because the record keeps a pointer to it after the lambda has
             // returned. It starts as zeros, so the text is terminated, one character longer than
             // the field allows.
             static char longer[64];
             std::memset(longer, 'x', OV_DESCRIPTION_CAPACITY + 1);
             p.description = longer;
         }},
        {"z units",
         [](GridProps &p, PropsBuffers &) {
             static char longer[64];
             std::memset(longer, 'z', 40);
             p.zUnitsText = longer;
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        // Each round starts from a freshly filled record, so the one change made by the case is
        // the only reason for the refusal.
        PropsBuffers c;
        ASSERT_EQ(MBGetGridProps(grid, &c.props), 0u);
        // The new description is valid on its own. It must not arrive, which means that the setter
        // has to check the whole record before it copies the first field.
        std::strcpy(c.description, "should not arrive");
        change.apply(c.props, c);
        EXPECT_EQ(MBSetGridProps(grid, &c.props), 0x2000016Eu);
        EXPECT_STREQ(+(grid->description), "relabelled");
        EXPECT_EQ(+(grid->ncols), 3);
        EXPECT_EQ(+(grid->numericInfo->inflectionCount), 2);
    }
    EXPECT_EQ(MBSetGridProps(grid, nullptr), 0x2000016Eu);

    // The path is taken before ovFinishGridCreate ends the use of this pointer. The grid is then
    // opened again to see that the accepted changes reached the file and not just the record.
    std::string path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(+(grid->description), "relabelled");
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 2);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(HostFormTest, ClassCountOfAClassifiedGridIsCarriedButNotChanged) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("classes.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    uint16_t index;
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, "a", 0, 0), 0u);
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, "b", 0, 0), 0u);
    PropsBuffers b;
    ASSERT_EQ(MBGetGridProps(grid, &b.props), 0u);
    EXPECT_EQ(+(b.props.classCount), 2);
    ASSERT_EQ(MBSetGridProps(grid, &b.props), 0u);
    // Handing back the count that was read is accepted, but a different one is refused, because
    // the entries themselves do not travel in GridProps.
    b.props.classCount = 0;
    EXPECT_EQ(MBSetGridProps(grid, &b.props), 0x2000016Eu);
    // The dictionary still finds its free index the right way.
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, "c", 0, 0), 0u);
    // The indexes 1 and 2 are taken by a and b, so c gets 3.
    EXPECT_EQ(index, 3);
    ASSERT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(HostFormTest, HostColoursOfRampValues) {
    GridHeader *grid = CreateNumeric("colour.tab", 2, 2, 0, 100);
    ASSERT_NE(grid, nullptr);
    const double values[2] = {0, 100};
    // Values and colours come in two parallel arrays with one colour per value, and blue is in the
    // lowest byte, so 255 sets the blue component of the first stop.
    const int32_t colours[2] = {255, kHostRed}; // blue, red
    ASSERT_EQ(MBSetInflections(grid, 2, values, colours), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflections[0].blue), 255);
    EXPECT_EQ(+(grid->numericInfo->inflections[1].red), 255);

    int32_t host = -1;
    ASSERT_EQ(MBGetRGBColorForValue(grid, 100, &host), 0u);
    EXPECT_EQ(host, 16711680);
    ASSERT_EQ(MBGetRGBColorForValue(grid, 50, &host), 0u);
    // Halfway between blue and red each of the two components is 127.5, cut to 127. Red sits 16
    // bits higher, hence 127 * 65536 + 127.
    EXPECT_EQ(host, 127 * 65536 + 127);
    int16_t red = -1, green = -1, blue = -1;
    // The value 250 lies above the last stop at 100 and takes the colour of that stop, pure red.
    // This form returns the three components as separate 16-bit numbers.
    ASSERT_EQ(VBGetRGBColorForValueStdCall(grid, 250, &red, &green, &blue), 0u);
    EXPECT_EQ(red, 255);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(blue, 0);

    // One missing output pointer among the three is enough to refuse the call.
    EXPECT_EQ(VBGetRGBColorForValueStdCall(grid, 1, &red, nullptr, &blue), 0x20000185u);
    EXPECT_EQ(win::GetLastError(), 0x20000185u);
    EXPECT_EQ(MBGetRGBColorForValue(grid, 1, nullptr), 0x20000185u);
    EXPECT_EQ(MBGetRGBColorForValue(nullptr, 1, &host), 0x20000185u);
    GridHeader *classified = nullptr;
    ASSERT_EQ(ovCreateGrid(&classified, Path("classes.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    // A classified grid has no ramp. It is refused with another code than a null pointer, so the
    // two cases can be told apart.
    EXPECT_EQ(MBGetRGBColorForValue(classified, 1, &host), 0x2000016Eu);
    ASSERT_EQ(ovCancelGridCreate(classified), 0u);

    // Refused ramps are bare numbers and leave the ramp and the last error alone.
    win::SetLastError(0);
    EXPECT_EQ(MBSetInflections(grid, 0, values, colours), 257u);
    EXPECT_EQ(MBSetInflections(grid, 2, nullptr, colours), 257u);
    EXPECT_EQ(MBSetInflections(grid, 2, values, nullptr), 257u);
    EXPECT_EQ(MBSetInflections(nullptr, 2, values, colours), 257u);
    EXPECT_EQ(win::GetLastError(), 0u);
    // The two stops set at the start are still there after the four refused calls.
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 2);
    ASSERT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(HostFormTest, NumberAndTextConversions) {
    double wide = 0;
    ASSERT_EQ(MBSingleToDouble(0.1f, &wide), 0u);
    // Widening is exact, so the result is the single-precision neighbour of 0.1 and not the double
    // 0.1.
    EXPECT_EQ(wide, static_cast<double>(0.1f));
    float narrow = 0;
    ASSERT_EQ(MBDoubleToSingle(1.0 / 3.0, &narrow), 0u);
    // Narrowing rounds to the nearest single, which is the same number as dividing in single
    // precision.
    EXPECT_EQ(narrow, 1.0f / 3.0f);
    EXPECT_EQ(MBSingleToDouble(1, nullptr), 0x20000185u);
    EXPECT_EQ(MBDoubleToSingle(1, nullptr), 0x20000185u);

    GridHeader *grid = CreateNumeric("text.tab", 2, 2, 0, 1);
    ASSERT_NE(grid, nullptr);
    // The conversion takes the address of a text pointer, which is how a host language passes a
    // text field of a record, so the test needs a variable to point at.
    const char *field = grid->description;
    char out[64] = "old";
    ASSERT_EQ(MBDoubleCharPtrToString(&field, out), 0u);
    EXPECT_STREQ(out, "test");
    // A null text inside a valid pointer counts as an empty text and overwrites what was in the
    // buffer. A null outer pointer is an error, as the next check shows.
    field = nullptr;
    ASSERT_EQ(VBDoubleCharPtrToStringStdCall(&field, out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MBDoubleCharPtrToString(nullptr, out), 0x20000185u);
    ASSERT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST(HostFormExports, EverySecondNameHostLanguagesBindIsExported) {
    // The names are looked up in the loaded module and not through the linker, so a function that
    // exists but is not exported under its name fails here. Without the module each lookup would
    // be pointless, hence the ASSERT.
    win::Module cells = win::GetModuleHandle("bvcells.dll");
    ASSERT_NE(cells, nullptr);
    // Host languages bind by these exact spellings, so renaming a function without keeping its
    // entry breaks their declarations. A new second name belongs in this list as well.
    const char *const names[] = {"ovAddGRCDictItemStdCall",
                                 "ovAddMetaDataStdCall",
                                 "ovCancelGridCreateStdCall",
                                 "ovCloseGridStdCall",
                                 "ovCopyGRCDictStdCall",
                                 "ovCreateGridStdCall",
                                 "ovFastAccessStdCall",
                                 "ovFinishGridCreateStdCall",
                                 "ovGetCharSetNameStdCall",
                                 "ovGetErrorInfoStdCall",
                                 "ovGetErrorTextStdCall",
                                 "ovGetGRCDictItemStdCall",
                                 "ovGetGRCHistogramStdCall",
                                 "ovGetGridInfoStdCall",
                                 "ovGetGridValueStdCall",
                                 "ovGetNumGridsOpenStdCall",
                                 "ovGetOpenGridStructsStdCall",
                                 "ovGetRevisionStdCall",
                                 "ovGetRGBColorForValueStdCall",
                                 "ovGridToWorldStdCall",
                                 "ovHillShadeGRDStdCall",
                                 "ovOpenGridStdCall",
                                 "ovReadGRCRowStdCall",
                                 "ovReadGRCBlockStdCall",
                                 "ovReadGRDRowStdCall",
                                 "ovReadGRDBlockStdCall",
                                 "ovReadGridRGBRowStdCall",
                                 "ovReadGridRGBBlockStdCall",
                                 "ovSetCharSetNameStdCall",
                                 "ovSetTransparentStdCall",
                                 "ovSetZRangeStdCall",
                                 "ovUpdateClassColorStdCall",
                                 "ovUpdateClassStringStdCall",
                                 "ovValidateGridStdCall",
                                 "ovWorldToGridStdCall",
                                 "ovWriteGRCBlockStdCall",
                                 "ovWriteGRCNullBlockStdCall",
                                 "ovWriteGRCNullRowStdCall",
                                 "ovWriteGRCRowStdCall",
                                 "ovWriteGRDNullBlockStdCall",
                                 "ovWriteGRDNullRowStdCall",
                                 "ovWriteGRDBlockStdCall",
                                 "ovWriteGRDRowStdCall",
                                 "ovSetInflectionsStdCall",
                                 "MBDoubleCharPtrToString",
                                 "MBDoubleToSingle",
                                 "MBGetGRCDict",
                                 "MBGetGridProps",
                                 "MBGetRGBColorForValue",
                                 "MBSetGridProps",
                                 "MBSetInflections",
                                 "MBSingleToDouble",
                                 "MBUpdateClassColor",
                                 "VBDoubleCharPtrToStringStdCall",
                                 "VBGetGridPropsStdCall",
                                 "VBGetRGBColorForValueStdCall",
                                 "VBSetGridPropsStdCall",
                                 "ovCopyGRCDict",
                                 "ovGetGRCDictItem",
                                 "ovGetGRCHistogram",
                                 "ovHillShadeGRD",
                                 "ovUpdateClassColor",
                                 "ovUpdateClassString"};
    // The loop uses EXPECT, so one run reports each missing name and does not stop at the first.
    for (const char *name : names)
        EXPECT_NE(win::GetProcAddress(cells, name), nullptr) << name;
    // A twin is the same function under its second name.
    EXPECT_EQ(win::GetProcAddress(cells, "ovHillShadeGRDStdCall"),
              win::GetProcAddress(cells, "ovHillShadeGRD"));
    // Two missing exports would compare equal as null; that case is caught by the loop above,
    // which looks up both names of each pair.
    EXPECT_EQ(win::GetProcAddress(cells, "VBSetGridPropsStdCall"),
              win::GetProcAddress(cells, "MBSetGridProps"));
}

} // namespace
} // namespace cells_test
