// "Point-to-Point Visibility" end to end: the map tool's drag, the spatial library through a
// recording layer over the real one, the interchange files imported by the host, the
// refusals, and the viewer started on its start workspace.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <dlfcn.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"

namespace {

// The 101 by 51 nodes over these bounds lie 10 m apart. The library refuses an earth's curvature
// in such a plane, so tests that need a result choose curvature index 1.
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 500)";

// A test makes a grid, takes the map tool and drags across the host's map, which opens a dialog
// that stays open while the test goes on. Its controls are therefore set directly instead of
// through queued steps; only the answer to a message box is queued, before the action that brings
// the box up. The recording layer logs calls and passes them on to the real library, so one run
// shows both the arguments and the result.
class PointToPointRun : public desktest::DeskRun {
protected:
    // A program directory of the test's own: the recording layer's libraries linked in, and a
    // recording program standing as the viewer. It is also the first LastDirectory.
    std::string ApplicationDirectory() override {
        const std::string program = Out("program/");
        QDir().mkpath(QString::fromStdString(program));
        const QDir fixture(QString(OV_DESK_FIXTURES) + "/recording_terra");
        for (const QString &name : fixture.entryList(QDir::Files | QDir::System))
            QFile::link(fixture.absoluteFilePath(name), QString::fromStdString(program) + name);
        // The viewer is a copy and not a link, because chmod follows a link and would change the
        // mode of the source script. One test also removes it to see the start fail.
        QFile::copy(OV_KESTRANE_SCRIPT, QString::fromStdString(program) + "Kestrane");
        chmod((program + "Kestrane").c_str(), 0755);
        return program;
    }
    void SetUp() override {
        DeskRun::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        host_->SetMacroHandlers(program_.get());
        driver().TakeLog();
        // The recording layer stays loaded under the name it first had: found by its file.
        void *fake = dlopen((Out("program/") + "bvterra.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD gives a handle only to a library already in the process, so null means that
        // the desk has not loaded the recording layer.
        ASSERT_NE(fake, nullptr);
        calls_ = reinterpret_cast<const char *(*)()>(dlsym(fake, "fakeTerraCalls"));
        clear_ = reinterpret_cast<void (*)()>(dlsym(fake, "fakeTerraClearCalls"));
        // This gives back only the reference that dlopen took here. The desk's own keeps the
        // library loaded and the two function pointers valid.
        dlclose(fake);
        ASSERT_TRUE(calls_ && clear_);
        clear_();
    }
    void TearDown() override {
        // These windows are not modal and may still be open, so they are closed and their events
        // handled while the host still has its handlers.
        for (const char *name : {"PointtoPoint", "pointToPointSolution"})
            if (QWidget *w = desktest::TopLevel(name))
                w->close();
        QApplication::processEvents();
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    std::string Calls(const std::string &name) {
        // The log is one text of entries such as "ovInterVisibility(||0|100);". Each match is
        // copied from its name through the next semicolon, so several runs come back joined in
        // their order, and no match gives an empty text.
        std::string all = calls_(), found;
        for (size_t at = all.find(name + "("); at != std::string::npos;
             at = all.find(name + "(", at + 1))
            found += all.substr(at, all.find(';', at) + 1 - at);
        return found;
    }
    void MakeFlat(const std::string &name, uint8_t zUnits = 7, float ridge = 100) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kPlane, 0, 1000, 0, 500, 101, 51,
                               OV_GRID_NUMERIC, 0, name.c_str()),
                  0u);
        grid->numericInfo->zMin = 100;
        // The default ridge of 100 leaves the ground level. With a ridge of 200 the upper limit
        // has to rise to 200 as well, to cover the values of column 50, at x 500.
        grid->numericInfo->zMax = std::max(100.0f, ridge);
        grid->numericInfo->zUnitsCode = zUnits;
        for (int r = 0; r < 51; ++r) {
            std::vector<float> row(101, 100.0f);
            // A ridge along the middle column.
            row[50] = ridge;
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
        Do("Map From " + name);
        auto *list = desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>(
            "CheckNListBox1");
        ASSERT_NE(list, nullptr);
        QString error;
        // The last entry is taken as the grid just opened: "#0" after the first MakeFlat of a
        // test, "#1" after the second.
        ASSERT_TRUE(list->ScriptSet("#" + QString::number(list->count() - 1), &error))
            << error.toStdString();
    }
    bool Drag(double x1, double y1, double x2, double y2) {
        // The command makes the tool current, so it has to come before the drag. The checks here
        // are EXPECT because ASSERT needs a function that returns void; callers assert the
        // returned value.
        Do("Run Menu Command ID 1114");
        std::string error;
        bool ok = host_->Drag(x1, y1, x2, y2, &error);
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(program_->LastFailure(), "");
        return ok;
    }
    forms::TForm *Dialog() {
        return qobject_cast<forms::TForm *>(desktest::TopLevel("PointtoPoint"));
    }
    template <class T> T *In(QWidget *form, const char *name) {
        return form ? form->findChild<T *>(name) : nullptr;
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }
    const char *(*calls_)() = nullptr;
    void (*clear_)() = nullptr;
};

TEST_F(PointToPointRun, ADragSolvesPlotsTheLineOnTheMapAndShowsTheProfile) {
    MakeFlat("flat");
    const std::string program = Out("program/");
    // With OVLine1 and OVLine2 taken, the search for a free name has to end at OVLine3.
    for (const char *name : {"OVLine1.tab", "OVLine2.tab"})
        std::ofstream(program + name) << "!table\n";
    ASSERT_TRUE(Drag(100, 250, 900, 250));
    forms::TForm *dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(forms::LayoutFaults(*dialog).isEmpty())
        << forms::LayoutFaults(*dialog).join("\n").toStdString();
    EXPECT_NEAR(In<forms::TDoubleEdit>(dialog, "DoubleEdit1")->Value(), 100, 1e-6);
    EXPECT_NEAR(In<forms::TDoubleEdit>(dialog, "DoubleEdit5")->Value(), 250, 1e-6);
    In<forms::TComboBox>(dialog, "ComboBox1")->SetItemIndex(1); // "No Earth Curvature"
    In<forms::TCheckBox>(dialog, "CheckBox1")->SetChecked(true);
    In<forms::TButton>(dialog, "Button3")->click();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // The fields are the results file, the line file, the curvature and the number of samples.
    // CheckBox1 asks for the line only, so the first field is empty.
    EXPECT_EQ(Calls("ovInterVisibility"),
              "ovInterVisibility(|" + program + "OVLine3.mif|0|100);");
    // Table number 0 stands for the table opened last. In the window checks below, type 1 is a map
    // and type 2 a browser.
    EXPECT_EQ(Eval("TableInfo(0,1)"), "OVLine3");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "1");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "OVLine3");
    QWidget *solution = desktest::TopLevel("pointToPointSolution");
    ASSERT_NE(solution, nullptr);
    EXPECT_TRUE(solution->isVisible());
    EXPECT_EQ(In<forms::TLabel>(solution, "ResultLabel1")->text(), "The points ARE intervisible");
    EXPECT_EQ(In<forms::TListBox>(solution, "ListBox1")->Items(),
              QStringList({"Relative Elevation", "Relative Viewable Elevation"}));

    // With a browser in front the line opens in a map of its own; the search goes on from 3.
    Do("Create Table Notes (Name Char(10)) File \"" + Out("Notes.tab") + "\"");
    Do("Browse * From Notes");
    // The log is emptied so that the next comparison sees the second run alone.
    clear_();
    In<forms::TButton>(dialog, "Button3")->click();
    ExpectNoFailures();
    EXPECT_EQ(Calls("ovInterVisibility"),
              "ovInterVisibility(|" + program + "OVLine4.mif|0|100);");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "1");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "OVLine4");
}

TEST_F(PointToPointRun, FourThirdsCurvatureIsPassedOneUnitBelowFourThirds) {
    MakeFlat("flat");
    ASSERT_TRUE(Drag(100, 250, 900, 250));
    forms::TForm *dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    In<forms::TComboBox>(dialog, "ComboBox1")->SetItemIndex(2);
    // The real library takes no earth's curvature in a plane: its refusal is shown.
    driver().Answer(win::IDOK);
    In<forms::TButton>(dialog, "Button3")->click();
    ExpectNoFailures();
    // The call is logged although the library refuses it. Both file fields are empty because
    // neither CheckBox1 nor CheckBox2 was ticked.
    EXPECT_EQ(Calls("ovInterVisibility"), "ovInterVisibility(||1.333333333333333|100);");
}

TEST_F(PointToPointRun, TheRefusalsOfTheDialogAndOfTheMapTool) {
    MakeFlat("flat");
    ASSERT_TRUE(Drag(100, 250, 900, 250));
    forms::TForm *dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // Equal as shown texts, though not as values.
    In<forms::TDoubleEdit>(dialog, "DoubleEdit4")->SetValue(100.00001);
    In<forms::TDoubleEdit>(dialog, "DoubleEdit5")->SetValue(250);
    driver().Answer(win::IDOK, "Transmitter and Receiver are the same!");
    In<forms::TButton>(dialog, "Button3")->click();
    ExpectNoFailures();
    EXPECT_EQ(Calls("ovInterVisibility"), "");

    auto *samples = In<forms::TDoubleEdit>(dialog, "DoubleEdit7");
    // The message comes up inside SetValue, so its answer is queued first. The refused 1 is not
    // kept, and the field goes back to 100.
    driver().Answer(win::IDOK, "Samples must be greater than 2");
    samples->SetValue(1);
    ExpectNoFailures();
    EXPECT_EQ(samples->Value(), 100);
    samples->SetValue(2);
    EXPECT_EQ(samples->Value(), 2);
    samples->SetValue(2000);
    EXPECT_EQ(samples->Value(), 2000);

    MakeFlat("percent", 65);
    driver().Answer(win::IDOK, "Your Grid Units are not Meters or Feet!\n"
                               "Point-to-Point requires a grid unit of Meters or Feet.");
    // MakeFlat has chosen the new grid, whose unit code 65 is refused. The drag itself succeeds,
    // and only the message shows the refusal.
    ASSERT_TRUE(Drag(100, 250, 900, 250));
    ExpectNoFailures();
}

TEST_F(PointToPointRun, TheViewerStartsOnAWorkspaceLookingFromOneEndToTheOther) {
    MakeFlat("flat");
    ASSERT_TRUE(Drag(100, 250, 900, 250));
    forms::TForm *dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    In<forms::TDoubleEdit>(dialog, "DoubleEdit3")->SetValue(1);
    In<forms::TDoubleEdit>(dialog, "DoubleEdit6")->SetValue(2);
    // The viewer's report comes through a pipe: reading it waits for the program itself.
    const std::string record = Out("viewer.args");
    // The pipe has to exist, and the variable has to be set, before the click starts the viewer. A
    // process gets its copy of the environment when it starts, so the variable can be unset as
    // soon as the click returns.
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    setenv("OV_KESTRANE_RECORD", record.c_str(), 1);
    In<forms::TButton>(dialog, "Button4")->click();
    unsetenv("OV_KESTRANE_RECORD");
    ExpectNoFailures();
    ASSERT_EQ(MessagesShown(), "");
    std::string arguments;
    {
        // Opening the pipe waits for a writer, and reading goes on until the writer closes it, so
        // the text is complete here without a delay or a retry.
        std::ifstream in(record);
        arguments.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(arguments.empty());
    ASSERT_EQ(arguments.back(), '\n');
    arguments.pop_back();
    EXPECT_EQ(arguments.find('\n'), std::string::npos) << arguments;
    EXPECT_EQ(arguments.rfind(".ksw"), arguments.size() - 4);
    EXPECT_EQ(arguments.find(Out("program/")), std::string::npos);

    std::ifstream in(arguments);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // On a CRLF ending, getline leaves the carriage return in the line, where it would break
        // comparisons such as the one of Version with "1.0".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    // The key is looked for at the start of a line and with its equals sign, so a longer key does
    // not match. An absent key gives "missing", which strtod turns into 0, a value that none of
    // the numeric checks below accepts.
    auto value = [&](const std::string &key) {
        for (const std::string &line : lines)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return std::string("missing");
    };
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    ASSERT_EQ(lines.size(), 13u) << all;
    EXPECT_EQ(lines[0], "[Kestrane Workspace]");
    EXPECT_EQ(value("Version"), "1.0");
    EXPECT_EQ(std::strtod(value("ViewFromPointX").c_str(), nullptr), 100);
    EXPECT_EQ(std::strtod(value("ViewFromPointY").c_str(), nullptr), 250);
    // The ground is 100 and DoubleEdit3 puts the first point 1 above it: 101. The far end is 100 +
    // 2 = 102.
    EXPECT_NEAR(std::strtod(value("ViewFromPointZ").c_str(), nullptr), 101, 1e-9);
    EXPECT_EQ(std::strtod(value("ViewToPointX").c_str(), nullptr), 900);
    EXPECT_NEAR(std::strtod(value("ViewToPointZ").c_str(), nullptr), 102, 1e-9);
    EXPECT_EQ(value("GridFileName"), Out("flat.grd"));
    EXPECT_EQ(value("SkirtHeight"), "0");
    EXPECT_EQ(value("ExaggerationMode"), "1");
    // The workspace lies outside the test's program directory, so it is removed here by its own
    // path.
    std::remove(arguments.c_str());
}

TEST_F(PointToPointRun, TheGridManagerTakesTheSelectedLineAndTheResultsTable) {
    MakeFlat("flat");
    Do("Create Table Lines (Name Char(10)) File \"" + Out("Lines.tab") + "\"");
    Do(std::string("Create Map For Lines ") + kPlane);
    // CreateLine reads its numbers in the session's coordinate system, so that is set to the
    // grid's plane first. Otherwise 200, 100 would mean another place.
    Do(std::string("Set ") + kPlane);
    Do("Insert Into Lines (Name, obj) Values (\"a\", CreateLine(200, 100, 800, 400))");
    Do("Select * From Lines");
    Choose("Point-to-Point Visi&bility");
    forms::TForm *dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NEAR(In<forms::TDoubleEdit>(dialog, "DoubleEdit1")->Value(), 200, 1e-6);
    EXPECT_NEAR(In<forms::TDoubleEdit>(dialog, "DoubleEdit5")->Value(), 400, 1e-6);
    In<forms::TComboBox>(dialog, "ComboBox1")->SetItemIndex(1);
    In<forms::TCheckBox>(dialog, "CheckBox2")->SetChecked(true);
    In<forms::TButton>(dialog, "Button3")->click();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // CheckBox2 fills the first field, the results file, and leaves the line file empty, the
    // reverse of CheckBox1.
    EXPECT_EQ(Calls("ovInterVisibility"),
              "ovInterVisibility(" + Out("program/") + "OVPTP1.mif||0|100);");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "OVPTP1");
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "2"); // a browser

    // Without a viewer to start, the message names the program.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Out("program/Kestrane"))));
    driver().Answer(win::IDOK, QString::fromStdString(Out("program/Kestrane")));
    In<forms::TButton>(dialog, "Button4")->click();
    ExpectNoFailures();
}

TEST_F(PointToPointRun, ARidgeBetweenTheEndsHidesOneFromTheOther) {
    // The ends stand on ground at 100, and the ridge at x 500 rises to 200 across the line from x
    // 100 to x 900.
    MakeFlat("ridge", 7, 200);
    ASSERT_TRUE(Drag(100, 250, 900, 250));
    forms::TForm *dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    In<forms::TComboBox>(dialog, "ComboBox1")->SetItemIndex(1);
    In<forms::TButton>(dialog, "Button3")->click();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    QWidget *solution = desktest::TopLevel("pointToPointSolution");
    ASSERT_NE(solution, nullptr);
    const QString first = In<forms::TLabel>(solution, "ResultLabel1")->text();
    EXPECT_TRUE(first.startsWith("The points are NOT intervisible.  Obstruction Height = "))
        << first.toStdString();
    EXPECT_TRUE(In<forms::TLabel>(solution, "ResultLabel2")
                    ->text()
                    .startsWith("The \"From\" height would have to be raised by "));
    // Heights and results with the preference's four decimals.
    EXPECT_TRUE(first.contains(QRegularExpression("= [0-9]+\\.[0-9]{4}$"))) << first.toStdString();
}

} // namespace
