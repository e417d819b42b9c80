// The Grid Import dialog as the user reaches it: ovdesk.so loaded by the host stand-in's macro
// program from the build's program directory, the "Ovrelle" menu item "GridImport" chosen,
// the dialogs answered by the script's form lines, and the imported grid mapped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desk_test_support.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"

namespace {

namespace fs = std::filesystem;
using namespace desktest;

TEST(GridImportMenu, TheMenuItemImportsAndMapsAGrid) {
    // Declared before the host, so it is destroyed after it and stays in force for the host's
    // whole life.
    FreshRegistry registry;
    // The process id keeps test runs at the same time apart; the folder is emptied first in case
    // an earlier process with that id left files.
    fs::path dir = fs::temp_directory_path() / ("ovdesk_import_menu_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The header has no nodata_value line, so the -9999 in the second row is named as the null
    // value by the answer given to DoubleEdit1 below.
    std::ofstream(dir / "a.txt") << "ncols 3\nnrows 2\nxllcorner 500000\nyllcorner 5200000\n"
                                    "cellsize 10\n1 2 3\n4 -9999 6\n";
    auto host = ovhost::Host::Create();
    // Ties the number to the item's text, since the script below chooses the item by number alone.
    EXPECT_EQ(host->MenuItemText(121008), "GridImport");
    // The user's answers, queued with the forms layer's driver that ovdesk's forms use.
    auto &driver = forms::ModalDriver::Instance();
    // The driver is one instance for the whole process, so failures left by an earlier test are
    // dropped here.
    driver.TakeFailures();
    // The steps are used up in order as the dialogs come up. Button2 asks for a file; the first
    // three Button1 clicks close the projection, null value and unit questions, and the fourth is
    // the import dialog's own OK.
    driver.Click("Button2");
    driver.ChooseFile(QString::fromStdString((dir / "a.txt").string()));
    driver.Set("Category", "Universal Transverse Mercator (WGS 84)");
    driver.Set("Members", "UTM Zone 31 (WGS 84)");
    driver.Click("Button1");
    driver.Set("DoubleEdit1", "-9999");
    driver.Click("Button1");
    driver.Set("Combobox1", "Meters");
    driver.Click("Button1");
    driver.Click("Button1");
    // The steps above must be queued by now, because the menu command runs the dialogs inside the
    // script. Table 0 stands for the table opened last.
    std::string script = "load " + BinDirectory() +
                         "ovdesk.dll\n"
                         "start\n"
                         "run menu command id 121008\n"
                         "expect TableInfo(0,1) == a\n"
                         "expect LayerInfo(FrontWindow(), 1, 1) == a\n"
                         "stop\n";
    std::ostringstream out, err;
    EXPECT_EQ(ovhost::RunScriptText(*host, script, "import", out, err), 0) << err.str() << "\n"
                                                                           << out.str();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    const std::string grid = (dir / "a.grd").string();
    EXPECT_TRUE(fs::exists(grid));
    std::ifstream tab(dir / "a.tab");
    std::string text((std::istreambuf_iterator<char>(tab)), {});
    // The central meridian follows from the zone chosen above: 31 * 6 - 183 = 3.
    EXPECT_NE(text.find("CoordSys Earth Projection 8, 104,\"m\", 3,0,0.9996,500000,0"),
              std::string::npos)
        << text;
    // The host goes first because it still has the imported table open in this folder.
    host.reset();
    fs::remove_all(dir);
}

// The projection chooser's Non-Earth systems carry no bounds; the imported grid and its table
// get the grid's, and the host opens and maps them.
TEST(GridImportMenu, ANonEarthImportOpensInTheHost) {
    FreshRegistry registry;
    fs::path dir =
        fs::temp_directory_path() / ("ovdesk_import_nonearth_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "plan.txt") << "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\n"
                                       "cellsize 10\n1 2 3\n4 -9999 6\n";
    auto host = ovhost::Host::Create();
    auto &driver = forms::ModalDriver::Instance();
    driver.TakeFailures();
    // The log is emptied as well, because the test later goes through it for messages and must not
    // find those of an earlier test.
    driver.TakeLog();
    driver.Click("Button2");
    driver.ChooseFile(QString::fromStdString((dir / "plan.txt").string()));
    // The rest of the answers match those of the UTM test, so the two differ in the coordinate
    // system and in the file.
    driver.Set("Category", "Non-Earth");
    driver.Set("Members", "Non-Earth (meters)");
    driver.Click("Button1");
    driver.Set("DoubleEdit1", "-9999");
    driver.Click("Button1");
    driver.Set("Combobox1", "Meters");
    driver.Click("Button1");
    driver.Click("Button1");
    std::string script = "load " + BinDirectory() +
                         "ovdesk.dll\n"
                         "start\n"
                         "run menu command id 121008\n"
                         "expect TableInfo(0,1) == plan\n"
                         "expect LayerInfo(FrontWindow(), 1, 1) == plan\n"
                         "stop\n";
    std::ostringstream out, err;
    EXPECT_EQ(ovhost::RunScriptText(*host, script, "import", out, err), 0) << err.str() << "\n"
                                                                           << out.str();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    // A message would mean that the import or the opening had something to report; the table must
    // open without one.
    for (const QString &line : driver.TakeLog())
        EXPECT_FALSE(line.startsWith("message")) << line.toStdString();
    std::ifstream tab(dir / "plan.tab");
    std::string text((std::istreambuf_iterator<char>(tab)), {});
    // Checks that bounds were added to the clause, not which numbers they hold.
    EXPECT_NE(text.find("Units \"m\" Bounds ("), std::string::npos) << text;
    host.reset();
    fs::remove_all(dir);
}

} // namespace
