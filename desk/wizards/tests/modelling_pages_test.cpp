// The modelling wizard's pages in-process: the table page by method, the proposals and checks
// of the location and Huff pages, the curve lists, and the single-site pick, with a recording
// ovfield.so in the test program directory "modelling".
#include "modelling_desk.h"

#include <QImage>

#include "modelling_pictures.h"
#include "ovforms/dictionary.h"
#include "ovforms/float_format.h"

using namespace desktest;
using ovdesk::TModellingWizard;

namespace {

// Runs the modelling wizard page by page against a recording engine and checks its proposals, its
// refusals and the arguments it passes on. A typical test queues steps, copies what the pages show
// through callbacks, calls CallModel and only then compares, because the form is gone by that
// time. The sites span 3000 x 4000 m, so the expected cell sizes and radii follow from a diagonal
// of 5000. The single-site tests go on after CallModel with clicks in the host's map. The curve
// lists are read from wizards built directly, without the driver, and the last test checks the
// drawn curve's formula alone.
TEST_F(ModellingDesk, TablePageDiffersByMethod) {
    Do("Select * From sites Where RowID < 3");
    struct Seen {
        QStringList tables, columns;
        QString label;
        bool ignoreShown = false;
    } seen[3];
    for (int m = 0; m < 3; ++m) {
        if (m == 0) {
            driver.Set("TradeButton", "1");
            driver.Set("SingleButton", "1");
        } else if (m == 1) {
            driver.Set("LocationButton", "1");
        } else {
            driver.Set("TradeButton", "1");
            driver.Set("MultipleButton", "1");
        }
        driver.Click("StartNext");
        driver.Run([&seen, m](forms::TForm &form) {
            TModellingWizard *w = Wizard(form);
            for (int i = 0; i < w->TableList->Count(); ++i)
                seen[m].tables << w->TableList->Item(i);
            for (int i = 0; i < w->ColumnList->Count(); ++i)
                seen[m].columns << w->ColumnList->Item(i);
            seen[m].label = w->ColumnLabel->text();
            seen[m].ignoreShown = !w->IgnoreZeroCheck->isHidden();
            EXPECT_EQ(w->ActivePageIndex(), TModellingWizard::TablePage);
        });
        driver.Click("TableBack");
    }
    driver.Click("StartCancel");
    CallModel();
    EXPECT_EQ(seen[0].tables.value(0), "sites");
    EXPECT_FALSE(seen[0].tables.contains("Selection"));
    EXPECT_EQ(seen[0].label, "&Attractiveness Column:");
    EXPECT_FALSE(seen[0].ignoreShown);
    EXPECT_EQ(seen[1].tables.value(0), "Selection");
    EXPECT_EQ(seen[1].label, " &Weight Column:");
    EXPECT_EQ(seen[1].columns, QStringList({"No Weight", "Weight"}));
    EXPECT_FALSE(seen[1].ignoreShown);
    EXPECT_EQ(seen[2].tables.value(0), "Selection");
    EXPECT_EQ(seen[2].label, "&Attractiveness Column:");
    EXPECT_EQ(seen[2].columns, QStringList({"Weight"}));
    EXPECT_TRUE(seen[2].ignoreShown);
}

// The table "two" holds the smallest number that passes, so the limit is tried from both sides.
TEST_F(ModellingDesk, AtLeastTwoPointsAreNeeded) {
    MakeTable("one", kUtm31, {{500000, 5200000, 1}});
    MakeTable("two", kUtm31, {{500000, 5200000, 1}, {500100, 5200100, 2}});
    messages.Clear();
    int pages[2] = {-1, -1};
    ToParameters("location", "one");
    // The refusal leaves the table page open, and the next steps choose the other table in the
    // same wizard. A wizard that moved on regardless would be caught by this page number.
    driver.Run([&](forms::TForm &form) { pages[0] = Wizard(form)->ActivePageIndex(); });
    driver.Set("TableList", "two");
    driver.Set("ColumnList", "Weight");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) { pages[1] = Wizard(form)->ActivePageIndex(); });
    driver.Click("LocationCancel");
    CallModel();
    EXPECT_EQ(pages[0], TModellingWizard::TablePage);
    EXPECT_EQ(pages[1], TModellingWizard::LocationPage);
    // Comparing the joined text shows that the second table added no message.
    EXPECT_EQ(messages.Joined(), "There must be at least 2 points in the table");
}

TEST_F(ModellingDesk, LocationProposalsAndRefusalsOfProjectedPoints) {
    struct Proposal {
        double cell, display, search, exclusion;
        int maxPoints, maxLimit;
        QString unitsLabel, dimensions, fileSize, unitsPanel;
        bool comboShown;
    } p{};
    QString afterCell[2];
    ToParameters("location");
    driver.Run([&](forms::TForm &form) {
        TModellingWizard *w = Wizard(form);
        // The order follows the struct and not the edit numbers: DoubleEdit1 is the cell size,
        // DoubleEdit3 the display radius, DoubleEdit2 the search radius and DoubleEdit8 the
        // exclusion radius.
        p = {w->DoubleEdit1->Value(),
             w->DoubleEdit3->Value(),
             w->DoubleEdit2->Value(),
             w->DoubleEdit8->Value(),
             w->MaxPoints->Value(),
             w->MaxPoints->maximum(),
             w->LocationUnitsLabel->text(),
             w->LocationDimensions->Text(),
             w->LocationFileSize->Text(),
             w->LocationUnitsPanel->Text(),
             !w->LocationUnitCombo->isHidden()};
    });
    // An accepted cell size is set before the refusals, so that a refused one must fall back to 50
    // and not to the first proposal.
    driver.Set("DoubleEdit1", "50");
    driver.Run([&](forms::TForm &form) {
        afterCell[0] = Wizard(form)->LocationDimensions->Text();
        afterCell[1] = Wizard(form)->LocationFileSize->Text();
    });
    // The value in "before" is what the edit must hold again once the entry is refused.
    struct Refusal {
        const char *edit, *value;
        double before;
    };
    // About 2999.4. The search radius proposed is this plus the diagonal, about 7999.4.
    const double display = 5000 / 1.667;
    const Refusal refusals[] = {{"DoubleEdit1", "2500", 50},
                                {"DoubleEdit1", "0.28", 50}, // 32139 columns
                                {"DoubleEdit2", "50000", display + 5000},
                                {"DoubleEdit3", "3125", display},
                                {"DoubleEdit8", "5000", 0}};
    std::vector<double> kept;
    for (const Refusal &r : refusals) {
        driver.Set(r.edit, r.value);
        // The refusal is captured by value because the callback runs in CallModel, long after this
        // pass of the loop has ended.
        driver.Run([&, r](forms::TForm &form) {
            // The edits carry their field names as object names, so one lookup serves for
            // whichever edit the row names.
            kept.push_back(form.findChild<forms::TDoubleEdit *>(r.edit)->Value());
        });
    }
    // Equal minimum and maximum are permitted, and both values must survive.
    driver.Set("MinPoints", "5");
    driver.Set("MaxPoints", "5");
    int points[2] = {0, 0};
    driver.Run([&](forms::TForm &form) {
        points[0] = Wizard(form)->MinPoints->Value();
        points[1] = Wizard(form)->MaxPoints->Value();
    });
    driver.Click("LocationCancel");
    CallModel();
    // 5000 / 200 * 1.4142 is about 35.36.
    EXPECT_DOUBLE_EQ(p.cell, 5000.0 / 200 * 1.4142);
    EXPECT_DOUBLE_EQ(p.display, display);
    EXPECT_DOUBLE_EQ(p.search, display + 5000);
    EXPECT_EQ(p.exclusion, 0);
    // Row 2 weighs nothing and is left out, so five of the six sites remain to be counted. The
    // maximum is both proposed and limited at that number.
    EXPECT_EQ(p.maxPoints, 5);
    EXPECT_EQ(p.maxLimit, 5);
    EXPECT_EQ(p.unitsLabel, "Units:");
    EXPECT_FALSE(p.comboShown);
    EXPECT_EQ(p.unitsPanel, "m");
    // The grid reaches one display radius beyond the sites on each side: 3000 + 2 * 2999.4 is
    // 8998.8, over 35.36 gives 254.5 and so 255 columns. 4000 + 5998.8 over the same cell gives
    // 282.8 and so 283 rows.
    EXPECT_EQ(p.dimensions, "255 x 283");
    EXPECT_EQ(p.fileSize, "141k");
    // With cells of 50 the same extent gives 179.98 and 199.98, rounded up to 180 and 200. At two
    // bytes a cell that is 72000 bytes, or 70.3 units of 1024, in keeping with the 71 shown.
    EXPECT_EQ(afterCell[0], "180 x 200");
    EXPECT_EQ(afterCell[1], "71 k");
    ASSERT_EQ(kept.size(), 5u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_DOUBLE_EQ(kept[i], refusals[i].before) << refusals[i].edit;
    // Four of the entries equal the limit in their message, so a limit is itself refused. The cell
    // of 0.28 is turned down for the number of columns it would need and gets a text without a
    // figure.
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                    "Cell Size must be less than 2,500.0000", "Cell Size too small",
                                    "Search Radius must be less than 50,000.0000",
                                    "Display Radius must be less than 3,125.0000",
                                    "Exclusion Radius must be less than 5,000.0000"}));
    EXPECT_EQ(points[0], 5);
    EXPECT_EQ(points[1], 5);
}

TEST_F(ModellingDesk, LongitudeLatitudeRadiiAreMetresInTheChosenUnit) {
    MakeTable("places", kLongLat, {{10, 50, 1}, {10.03, 50.04, 2}, {10.01, 50.02, 3}});
    messages.Clear();
    // The host measures the diagonal in metres, so the expected radii rest on its distance and not
    // on a formula repeated here.
    double dm = std::stod(Eval("Distance(10.03, 50.04, 10, 50, \"m\")"));
    // The diagonal in degrees, 0.05. The cell size is derived from it, about 0.00035, while the
    // radii are derived from dm.
    double d = std::hypot(0.03, 0.04);
    struct Shown {
        double cell = 0, search = 0, display = 0, exclusion = 0;
        QString combo, label;
        bool comboShown = false;
    } proposed, feet, back;
    // Makes a callback that fills the given struct. It keeps a reference, so the three structs
    // must live until CallModel has returned.
    auto look = [](Shown &s) {
        return [&s](forms::TForm &form) {
            TModellingWizard *w = Wizard(form);
            s = {w->DoubleEdit1->Value(),          w->DoubleEdit2->Value(),
                 w->DoubleEdit3->Value(),          w->DoubleEdit8->Value(),
                 w->LocationUnitCombo->Text(),     w->LocationUnitsLabel->text(),
                 !w->LocationUnitCombo->isHidden()};
        };
    };
    ToParameters("location", "places");
    driver.Run(look(proposed));
    // Entered while metres are chosen, so a change to feet must show 100 / 0.3048, about 328.08.
    driver.Set("DoubleEdit8", "100");
    driver.Set("LocationUnitCombo", "Feet");
    driver.Run(look(feet));
    // Goes by way of miles before returning to metres, so that the round trip takes in three
    // conversions. The tolerance for those values is wider for that reason.
    driver.Set("LocationUnitCombo", "Miles");
    driver.Set("LocationUnitCombo", "Meters");
    driver.Run(look(back));
    driver.Click("LocationCancel");
    CallModel();
    EXPECT_TRUE(proposed.comboShown);
    EXPECT_EQ(proposed.combo, "Meters");
    EXPECT_EQ(proposed.label, "&Units:");
    EXPECT_NEAR(proposed.cell, d / 200 * 1.4142, 1e-15);
    EXPECT_NEAR(proposed.display, dm / 1.667, dm * 1e-12);
    EXPECT_NEAR(proposed.search, dm / 1.667 + dm, dm * 1e-12);
    // Converting a radius puts a new number in its edit; this shows that it is not refused as if
    // it had been typed.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_NEAR(feet.search, proposed.search / 0.3048, proposed.search * 1e-12);
    EXPECT_NEAR(feet.display, proposed.display / 0.3048, proposed.display * 1e-12);
    EXPECT_NEAR(feet.exclusion, 100 / 0.3048, 1e-9);
    EXPECT_NEAR(back.search, proposed.search, proposed.search * 1e-9);
    EXPECT_NEAR(back.display, proposed.display, proposed.display * 1e-9);
    EXPECT_NEAR(back.exclusion, 100, 100 * 1e-9);
    EXPECT_EQ(back.cell, proposed.cell); // degrees, whatever the unit
}

// The location profiler's arguments: the page's values, the curves chosen in each list, the
// fixed curves without "Decay curves", and the distance setting.
TEST_F(ModellingDesk, LocationRunPassesThePageAndTheChosenCurves) {
    struct Case {
        bool decay, manhattan;
        const char *exclusionCurve;
        std::vector<std::string> curves;
    } cases[] = {{true, false, nullptr, {"0.7", "0.4", "-3", "0.05", "0.1", "10"}},
                 {true, true, "Curve 4", {"0.7", "0.4", "-3", "0.05", "0.1", "20"}},
                 {false, false, nullptr, {"0.99999", "0.01", "-200000", "0.01", "0.01", "99"}}};
    // One wizard run for each row. The last curve value names the case in the trace, as it differs
    // in all three.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.curves.back());
        // Without this the record would still hold the previous pass's call, and the split into
        // fields would not match.
        Entry<void (*)()>("fakeFieldClear")();
        recording.statements.clear();
        std::string out = dir / "profile.tab";
        ToParameters("location");
        driver.Set("DoubleEdit1", "50");
        driver.Set("MinPoints", "2");
        if (!c.decay)
            driver.Set("DecayCheck", "0");
        if (c.exclusionCurve) {
            // The curves are on a page of their own. Close returns to the location page, where the
            // file and Finish steps have to be carried out.
            driver.Click("SettingsButton");
            driver.Set("ExclusionList", c.exclusionCurve);
            driver.Click("CurvesClose");
        }
        if (c.manhattan)
            driver.Click("LocationManhattan");
        driver.Set("LocationFileEdit", QString::fromStdString(out));
        driver.Click("LocationFinish");
        CallModel();
        std::vector<std::string> f = Call();
        // The name, the point file, eight values of the page, six curve values, the progress
        // argument and the account of the point file.
        ASSERT_EQ(f.size(), 18u) << FieldCalls();
        EXPECT_EQ(f[0], "ovLocationProfiler");
        // In order: output, cell, search radius, display radius, minimum and maximum points,
        // exclusion radius and the distance setting, which is 0 for Manhattan.
        std::vector<std::string> expected = {
            out, "50", Num(5000 / 1.667 + 5000), Num(5000 / 1.667), "2",
            "5", "0",  c.manhattan ? "0" : "1"};
        expected.insert(expected.end(), c.curves.begin(), c.curves.end());
        expected.push_back("progress");
        expected.push_back("65:"); // the point file as it was read
        // The comparison starts at field 2 because the point file's name is the wizard's own
        // choice; it is used only to see that the file is gone.
        EXPECT_EQ(std::vector<std::string>(f.begin() + 2, f.end()), expected);
        EXPECT_EQ(Sent("Open Table"), std::vector<std::string>{"Open Table \"" + out + "\""});
        EXPECT_FALSE(win::FileExists(f[1])); // the point file goes with the wizard
        messages.Clear();
    }
}

TEST_F(ModellingDesk, HuffMultipleSitesRunsForSiteZeroAfterItsRefusals) {
    std::string out = dir / "huff.tab";
    struct Refusal {
        const char *edit, *value;
    };
    // The decay coefficient is tried just outside both ends: 0.5 is under 1, and 10 is the
    // excluded upper limit. The cell size is refused at the full diagonal, 5000, where the
    // location page already stops at half of it.
    const Refusal refusals[] = {{"DoubleEdit6", "0.5"},
                                {"DoubleEdit6", "10"},
                                {"DoubleEdit7", "-1"},
                                {"DoubleEdit4", "5000"}};
    ToParameters("multiple");
    for (const Refusal &r : refusals)
        driver.Set(r.edit, r.value);
    // Acceptable values replace the refused ones, so that Finish can go through and the engine's
    // arguments show which entries counted.
    driver.Set("DoubleEdit4", "50");
    driver.Set("DoubleEdit6", "3");
    driver.Set("HuffFileEdit", QString::fromStdString(out));
    driver.Click("HuffFinish");
    CallModel();
    // The recording engine writes no grid, which the host then does not find.
    std::vector<std::string> texts = messages.Texts();
    // Four refusals and the host's complaint about the grid that was not written.
    ASSERT_EQ(texts.size(), 5u) << messages.Joined();
    EXPECT_EQ(texts.back().rfind("Error in Model: File not found", 0), 0u) << texts.back();
    // The last text is matched by its beginning only, then removed so that the refusals can be
    // compared whole.
    texts.pop_back();
    EXPECT_EQ(texts, (std::vector<std::string>{"Decay Coefficient must be 1 or greater",
                                               "Decay Coefficient must be less than 10",
                                               "Attractiveness Coefficient must be 0 or greater",
                                               "Cell Size must be less than 5,000.0000"}));
    std::vector<std::string> f = Call();
    ASSERT_EQ(f.size(), 11u) << FieldCalls();
    // Field 9, the one before the progress argument, is the site. It is 0 for multiple sites,
    // where the single-site run passes the number of the picked one.
    EXPECT_EQ(std::vector<std::string>(f.begin() + 2, f.end()),
              (std::vector<std::string>{out, "50", Num(5000 + 5000 / 1.667), "3", Num(5000 / 1.667),
                                        "1", "1", "0", "progress"}));
}

// Longitude/latitude sites under a decimal comma: the diagonal in metres read exactly, the
// search radius Dm + Dm / 1.667 metres whatever the unit, the display radius passed in metres.
TEST_F(ModellingDesk, HuffLongitudeLatitudeUnderADecimalComma) {
    MakeTable("places", kLongLat, {{10, 50, 1}, {10.03, 50.04, 2}, {10.01, 50.02, 3}});
    messages.Clear();
    // Taken before the separators are changed, so the reference distance does not depend on them.
    double dm = std::stod(Eval("Distance(10.03, 50.04, 10, 50, \"m\")"));
    forms::TFormatSettings &settings = forms::FormatSettings();
    // These settings are shared by the whole program. They are put back right after CallModel,
    // ahead of the assertion that could leave the test early.
    forms::TFormatSettings saved = settings;
    settings.DecimalSeparator = QLatin1Char(',');
    settings.ThousandSeparator = QLatin1Char('.');
    double proposed = 0, inKilometres = 0;
    ToParameters("multiple", "places");
    driver.Run([&](forms::TForm &form) { proposed = Wizard(form)->DoubleEdit5->Value(); });
    // Changing the unit must alter the number shown but not the one passed: the last two checks
    // still expect metres.
    driver.Set("HuffUnitCombo", "Kilometers");
    driver.Run([&](forms::TForm &form) { inKilometres = Wizard(form)->DoubleEdit5->Value(); });
    driver.Set("HuffFileEdit", QString::fromStdString(dir / "places_huff.tab"));
    driver.Click("HuffFinish");
    CallModel();
    settings = saved;
    EXPECT_NEAR(proposed, dm / 1.667, dm * 1e-12);
    EXPECT_NEAR(inKilometres, dm / 1.667 / 1000, dm * 1e-15);
    std::vector<std::string> f = Call();
    ASSERT_EQ(f.size(), 11u) << FieldCalls();
    EXPECT_NEAR(std::stod(f[4]), dm + dm / 1.667, dm * 1e-12);
    EXPECT_NEAR(std::stod(f[6]), dm / 1.667, dm * 1e-12);
}

TEST_F(ModellingDesk, SingleSiteWaitsForTheClickedSite) {
    std::string out = dir / "site.tab";
    // The pick needs a map window to click in.
    Do("Map From sites");
    ToParameters("single");
    driver.Set("HuffFileEdit", QString::fromStdString(out));
    driver.Click("HuffFinish");
    // Returns although the run is not over: Finish hides the wizard and arms the pick tool.
    CallModel();
    EXPECT_EQ(messages.Joined(), "Use the Pick Tool to Select One Site");
    std::vector<std::string> armed = {"Alter Button ID 1118 Enable", "run menu command id 1118"};
    std::vector<std::string> sent;
    // Keeps the statements that mention the tool's button and drops one trailing blank, so that
    // the comparison does not hang on it.
    for (const std::string &s : recording.statements)
        if (s.find("1118") != std::string::npos)
            sent.push_back(s.back() == ' ' ? s.substr(0, s.size() - 1) : s);
    EXPECT_EQ(sent, armed);
    ASSERT_NE(WaitingWizard(), nullptr);
    EXPECT_FALSE(WaitingWizard()->isVisible());
    // Copied now, because the wizard that holds the name is freed by the successful click. The
    // file itself has to last until then, as the engine reads it after the pick.
    std::string pointFile = WaitingWizard()->Run.pointFile;
    EXPECT_TRUE(win::FileExists(pointFile));
    messages.Clear();

    std::string error;
    // The nearest site is about 1414 m away, so this click finds none. It must neither call the
    // engine nor end the wait.
    EXPECT_TRUE(host->Click(499000, 5199000, &error)) << error; // nothing there
    EXPECT_EQ(FieldCalls(), "");
    EXPECT_NE(WaitingWizard(), nullptr);
    recording.statements.clear();
    // The exact position of row 3. This click has to run the model, put the tool away, open the
    // output and free the wizard.
    EXPECT_TRUE(host->Click(501500, 5202000, &error)) << error;
    std::vector<std::string> f = Call();
    ASSERT_EQ(f.size(), 11u) << FieldCalls();
    EXPECT_EQ(f[0], "ovHuffModel");
    EXPECT_EQ(f[1], pointFile);
    // Row 3 is the second site read: row 2, which weighs nothing, was left out.
    EXPECT_EQ(f[9], "2");
    EXPECT_EQ(Sent("Alter Button ID 1118 Disable"),
              std::vector<std::string>{"Alter Button ID 1118 Disable run menu command 1701"});
    EXPECT_EQ(Sent("Open Table"), std::vector<std::string>{"Open Table \"" + out + "\""});
    EXPECT_EQ(WaitingWizard(), nullptr);
    EXPECT_FALSE(win::FileExists(pointFile));
}

TEST_F(ModellingDesk, AnotherWizardsPickFreesTheWaitingOne) {
    ToParameters("single");
    driver.Set("HuffFileEdit", QString::fromStdString(dir / "site.tab"));
    driver.Click("HuffFinish");
    CallModel();
    ASSERT_NE(WaitingWizard(), nullptr);
    std::string pointFile = WaitingWizard()->Run.pointFile;
    EXPECT_TRUE(win::FileExists(pointFile));
    // Arming a pick for another wizard ends this one's wait: the form, its point file and its flag
    // must all go, and the model is not run.
    ovdesk::ArmMapPick(ovdesk::PickWizard::Interpolation, "Use the Pick Tool");
    EXPECT_EQ(WaitingWizard(), nullptr);
    EXPECT_FALSE(win::FileExists(pointFile));
    EXPECT_FALSE(ovdesk::Desk().PickFlags[int(ovdesk::PickWizard::Modelling)]);
    // TearDown clears only the modelling pick, so the interpolation pick armed above is ended
    // here.
    ovdesk::EndMapPick(ovdesk::PickWizard::Interpolation);
    EXPECT_EQ(FieldCalls(), "");
}

// The curve lists of a wizard made with the program directory of the test.
class CurveLists : public ModellingDesk {
protected:
    // The two Read flags tell whether the chosen entry yielded values; without them the value
    // structs say nothing.
    struct Lists {
        QStringList decay, exclusion;
        QString decayChosen, exclusionChosen;
        ovdesk::CurveValues decayValues, exclusionValues;
        bool decayRead = false, exclusionRead = false;
    };
    Lists Read(const std::string &programDirectory) {
        // The program directory is shared state that the wizard takes its curve files from. It is
        // exchanged for the reading and put back before returning.
        std::string saved = ovdesk::Desk().ProgramDirectory;
        ovdesk::Desk().ProgramDirectory = programDirectory;
        Lists lists;
        {
            // Built without being shown, as the lists are already filled by the constructor. The
            // inner block ends the wizard before the directory is put back.
            TModellingWizard wizard(nullptr);
            for (int i = 0; i < wizard.DecayList->Count(); ++i)
                lists.decay << wizard.DecayList->Item(i);
            for (int i = 0; i < wizard.ExclusionList->Count(); ++i)
                lists.exclusion << wizard.ExclusionList->Item(i);
            lists.decayChosen = wizard.DecayList->Text();
            lists.exclusionChosen = wizard.ExclusionList->Text();
            lists.decayRead =
                wizard.DecayCurves.Values(wizard.DecayList->ItemIndex(), &lists.decayValues);
            lists.exclusionRead = wizard.ExclusionCurves.Values(wizard.ExclusionList->ItemIndex(),
                                                                &lists.exclusionValues);
        }
        ovdesk::Desk().ProgramDirectory = saved;
        return lists;
    }
};

TEST_F(CurveLists, ShippedFilesMissingFilesAndShortFiles) {
    Lists shipped = Read(Fixture("modelling"));
    QStringList six = {"Curve 1", "Curve 2", "Curve 3", "Curve 4", "Curve 5", "Curve 6"};
    EXPECT_EQ(shipped.decay, six);
    EXPECT_EQ(shipped.exclusion, six);
    EXPECT_EQ(shipped.decayChosen, "Curve 2");
    EXPECT_EQ(shipped.exclusionChosen, "Curve 2");

    // The directory must still be empty here; the files written further down would take the place
    // of the default curves.
    Lists none = Read(dir.Path());
    EXPECT_EQ(none.decay, QStringList{"Default Curve"});
    EXPECT_EQ(none.exclusionChosen, "Default Curve");
    ASSERT_TRUE(none.decayRead && none.exclusionRead);
    EXPECT_EQ(none.decayValues.x, 0.7);
    EXPECT_EQ(none.decayValues.y, 0.4);
    EXPECT_EQ(none.decayValues.slope, -3);
    EXPECT_EQ(none.exclusionValues.x, 0.05);
    EXPECT_EQ(none.exclusionValues.y, 0.1);
    EXPECT_EQ(none.exclusionValues.slope, 10);

    // One file has carriage returns and the other does not, so both line endings are read. Of
    // three curves the second is chosen, as with the shipped six.
    WriteText(dir / "ovWeight.cfg", "a,0.1,0.2,-1\r\nb,0.3,0.4,-2\r\nc,0.5,0.6,-3\r\n");
    WriteText(dir / "ovxclude.cfg", "only,0.2,0.3,4\n");
    Lists short_ = Read(dir.Path());
    EXPECT_EQ(short_.decay, QStringList({"a", "b", "c"}));
    EXPECT_EQ(short_.decayChosen, "b");
    EXPECT_EQ(short_.decayValues.slope, -2);
    // One curve is chosen, so that Finish has a curve to pass.
    EXPECT_EQ(short_.exclusionChosen, "only");
    EXPECT_TRUE(short_.exclusionRead);
    EXPECT_EQ(short_.exclusionValues.slope, 4);
}

TEST_F(CurveLists, DecimalCommaReadsTheFilesPoints) {
    // The numbers use a point and the fields a comma, which must hold although the comma is now
    // the decimal sign. The blank line at the end becomes an entry with an empty name. The
    // exclusion file is left out so that its default is used.
    WriteText(dir / "ovWeight.cfg", "w,0.1,0.1,-1\nx,0.5,0.2,-8\n\n");
    forms::TFormatSettings &settings = forms::FormatSettings();
    forms::TFormatSettings saved = settings;
    settings.DecimalSeparator = QLatin1Char(',');
    settings.ThousandSeparator = QLatin1Char('.');
    Lists lists = Read(dir.Path());
    settings = saved;
    EXPECT_EQ(lists.decay, QStringList({"w", "x", ""}));
    ASSERT_TRUE(lists.decayRead);
    EXPECT_EQ(lists.decayValues.x, 0.5);
    EXPECT_EQ(lists.decayValues.y, 0.2);
    EXPECT_EQ(lists.decayValues.slope, -8);
    // Without a file the default is written with the comma and read back.
    ASSERT_TRUE(lists.exclusionRead);
    EXPECT_EQ(lists.exclusionValues.x, 0.05);
}

} // namespace

namespace {

TEST_F(ModellingDesk, EachStartOptionShowsItsPictureAndText) {
    struct Seen {
        QImage picture;
        int index = -1;
        QString text;
        bool sitesEnabled = false;
    } seen[3];
    const char *buttons[] = {"LocationButton", "SingleButton", "MultipleButton"};
    for (int i = 0; i < 3; ++i) {
        // The trade area is chosen once, before the first site button, and stays chosen for the
        // second one.
        if (i == 1)
            driver.Set("TradeButton", "1");
        driver.Set(buttons[i], "1");
        // The index is captured by value, since the callback runs after the loop; the array is
        // captured by reference and outlives CallModel.
        driver.Run([&seen, i](forms::TForm &form) {
            TModellingWizard *w = Wizard(form);
            seen[i] = {w->MethodPicture->pixmap().toImage(),
                       w->MethodPicture->property("ImageIndex").toInt(),
                       w->DescriptionMemo->toPlainText(), w->SingleButton->isEnabled()};
        });
    }
    driver.Click("StartCancel");
    CallModel();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].index, i);
        EXPECT_EQ(seen[i].picture.size(), QSize(100, 100));
        // Compares with the earlier pictures only, which still covers each pair once: 1 with 0,
        // then 2 with 0 and 1.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(seen[i].picture, seen[j].picture) << i << " and " << j;
    }
    EXPECT_FALSE(seen[0].sitesEnabled);
    EXPECT_TRUE(seen[1].sitesEnabled);
    EXPECT_TRUE(seen[0].text.startsWith("Cell values are calculated as the average distance"));
    EXPECT_TRUE(seen[1].text.startsWith("The trade area for a selected retail site"));
    // A single line break, so the text for multiple sites is made of two lines.
    EXPECT_EQ(seen[2].text.count('\n'), 1);
    EXPECT_TRUE(seen[2].text.endsWith("any one of the sites in the selection."));
}

// The chart of the list with the focus, none under a double-byte language.
TEST_F(ModellingDesk, CurvesPageShowsTheChartOfItsList) {
    struct Shown {
        bool decay = false, exclusion = false;
    } english, japanese;
    // The start values are the opposite of what is expected, so a callback that was not run makes
    // the test fail.
    bool settingsEnabled[2] = {false, true};
    ToParameters("location");
    driver.Set("DecayCheck", "0");
    driver.Run([&](forms::TForm &form) {
        settingsEnabled[1] = Wizard(form)->SettingsButton->isEnabled();
    });
    driver.Set("DecayCheck", "1");
    driver.Run([&](forms::TForm &form) {
        settingsEnabled[0] = Wizard(form)->SettingsButton->isEnabled();
    });
    driver.Click("SettingsButton");
    driver.Run([&](forms::TForm &form) {
        english = {!Wizard(form)->DecayChart->isHidden(),
                   !Wizard(form)->ExclusionChart->isHidden()};
        forms::ActiveDictionary().AddEntry(forms::LANG_JAPANESE, "Cancel", "Cancel");
        // The language is changed while the curves page is open. Closing and reopening the page
        // makes it choose its chart again under the new language.
        forms::ActiveDictionary().SetLanguage(forms::LANG_JAPANESE);
    });
    driver.Click("CurvesClose");
    driver.Click("SettingsButton");
    driver.Run([&](forms::TForm &form) {
        japanese = {!Wizard(form)->DecayChart->isHidden(),
                    !Wizard(form)->ExclusionChart->isHidden()};
        // The dictionary is shared by the whole program, so English is restored as soon as the
        // page has been read.
        forms::ActiveDictionary().SetLanguage(forms::LANG_ENGLISH);
    });
    driver.Click("CurvesClose");
    driver.Click("LocationCancel");
    CallModel();
    EXPECT_TRUE(settingsEnabled[0]);
    EXPECT_FALSE(settingsEnabled[1]);
    // Decay's list has the focus when the page opens, so its chart is the one shown.
    EXPECT_TRUE(english.decay);
    EXPECT_FALSE(english.exclusion);
    EXPECT_FALSE(japanese.decay);
    EXPECT_FALSE(japanese.exclusion);
}

// Needs no desk, as the function works on plain values. The flag picks the shape: a decay curve
// falls from 1 at 0 to 0 at 1, an exclusion curve rises from 0 to 1, and both must pass through
// the given point.
TEST(CurveHeight, TheDrawnCurvePassesThroughItsPoint) {
    ovdesk::CurveValues decay{0.7, 0.4, -3}, exclusion{0.05, 0.1, 10};
    EXPECT_DOUBLE_EQ(ovdesk::CurveHeight(decay, true, 0), 1);
    EXPECT_NEAR(ovdesk::CurveHeight(decay, true, 0.7), 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(ovdesk::CurveHeight(decay, true, 1), 0);
    EXPECT_DOUBLE_EQ(ovdesk::CurveHeight(exclusion, false, 0), 0);
    EXPECT_NEAR(ovdesk::CurveHeight(exclusion, false, 0.05), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(ovdesk::CurveHeight(exclusion, false, 1), 1);
    // The slope at the point is the curve's: a small step each side.
    double h = 1e-6;
    // A central difference: the rise over 2h around 0.7 approximates the slope there, which must
    // be the curve's -3 to within a thousandth.
    EXPECT_NEAR(
        (ovdesk::CurveHeight(decay, true, 0.7 + h) - ovdesk::CurveHeight(decay, true, 0.7 - h)) /
            (2 * h),
        -3, 1e-3);
}

} // namespace
