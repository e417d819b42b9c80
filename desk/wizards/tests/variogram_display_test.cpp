// The variogram display against a recording ovlag: the control record it fills, the
// direction set-up, the lag refusals, the failures of the first computation and of later
// model edits, the suggested model, OK and Cancel, and what its charts and rose show.
#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "bvcells/bvcells.h"
#include "desk_state.h"
#include "desk_test_support.h"
#include "geostat_double.h"
#include "host_statements.h"
#include "interpolate_wizard_form.h"
#include "library_binding.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovwin/files.h"
#include "variogram_analysis.h"
#include "variogram_display.h"

// A plain C entry that shows the analysis dialog and returns once it is closed, so a test queues
// its driver steps before calling it.
extern "C" void callsvariAnalysis(void);

using namespace desktest;
using ovdesk::TVariogramDisplay;

namespace {

// Lets floats be compared by their exact bits, so a trim limit that went through rounded text
// would show. memcpy reads the bytes without breaking the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A started desk whose program directory holds the recording ovlag, kept loaded by the test.
class VariogramDisplay : public testing::Test {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("wizard_doubles"));
    RecordingHost recording{host->Application()};
    MessageLog messages;
    void *module = nullptr;
    LagDoubleState *lag = nullptr;

    // Starts the desk on the recording host, then opens ovlag from the program directory. dlopen
    // keeps one copy per file, whoever loads it first, so lag points at the very state that the
    // desk's calls read and fill, and the extra reference keeps it valid after the desk lets go of
    // the library.
    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        module = dlopen((Fixture("wizard_doubles") + "ovlag.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        // The state lives in the library and could carry counts and prepared results over from an
        // earlier test, so it is set back to its defaults before the model is prepared.
        lag = reinterpret_cast<LagDoubleFn>(dlsym(module, "LagDouble"))();
        *lag = LagDoubleState{};
        // The model the double hands back as fitted. Its nugget 0.5, range 300 and sill 40 are
        // what the tests expect wherever nothing was typed over them.
        lag->fitted.nStructures = 1;
        lag->fitted.nugget = 0.5f;
        lag->fitted.type[0] = 1;
        lag->fitted.range[0] = 300;
        lag->fitted.sill[0] = 40;
        lag->fitted.ratio[0] = 1;
        messages.Clear();
    }
    // The modal driver is shared by the tests, so steps and failures left by one that stopped
    // early are thrown away here. The desk is shut down before the library handle is released; lag
    // must not be used after that.
    void TearDown() override {
        forms::ModalDriver::Instance().ClearSteps();
        forms::ModalDriver::Instance().TakeFailures();
        clearDll();
        if (module)
            dlclose(module);
    }
    // A display over points spanning 1000 x 1000 (diagonal 1414.2), z from 1.1 to 123.456.
    std::unique_ptr<TVariogramDisplay> MakeDisplay(double lagDistance = 10) {
        auto display = std::make_unique<TVariogramDisplay>(nullptr);
        display->PointFileName = "/points/spots.pts";
        display->PointHeader.xmax = 1000;
        display->PointHeader.ymax = 1000;
        display->PointHeader.zmin = 1.1f;
        display->PointHeader.zmax = 123.456f;
        // With true this lag also becomes the proposed minimum, below which the edit warns; with
        // false there is no minimum.
        display->SetLagDistance(lagDistance, true);
        return display;
    }
};

TEST_F(VariogramDisplay, ApplyWithTheDefaultsFillsTheControlRecord) {
    auto display = MakeDisplay();
    display->ComputeVariogram();
    ASSERT_EQ(lag->variogramCalls, 1) << messages.Joined();
    const VCD_Trans &r = lag->request;
    EXPECT_STREQ(lag->pointFile, "/points/spots.pts");
    EXPECT_EQ(r.nDirections, 2);
    EXPECT_EQ(r.nVariables, 1);
    EXPECT_EQ(r.nLags, 72); // Trunc(0.5 x 1414.2 / 10) + 2
    EXPECT_EQ(r.lag, 10.0f);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.azimuth[0], 0.0f);
    EXPECT_EQ(r.azimuth[1], 90.0f);
    // Half the 90 degrees between the two azimuths, so neighbouring wedges meet without
    // overlapping.
    EXPECT_EQ(r.tolerance[0], 45.0f);
    EXPECT_EQ(r.tolerance[1], 45.0f);
    EXPECT_EQ(r.measure[0], 1.0f);
    EXPECT_EQ(r.measure[1], 1.0f);
    EXPECT_EQ(Bits(r.trimLow), Bits(1.1f));
    EXPECT_EQ(Bits(r.trimHigh), Bits(123.456f));
    EXPECT_TRUE(display->VariogramComputed);
    EXPECT_FALSE(display->ModelFitFailed);
    EXPECT_EQ(display->LagCount, 72);
    // The fitted model goes into row 1 and becomes the suggested and accepted model.
    EXPECT_EQ(display->TypeLists[0]->ItemIndex(), 1);
    EXPECT_EQ(display->RangeEdits[0]->Value(), 300);
    EXPECT_EQ(display->SillEdits[0]->Value(), 40);
    EXPECT_EQ(display->NuggetEdit->Value(), 0.5);
    // The whole record is compared byte by byte, so fields that no edit shows count too.
    EXPECT_EQ(std::memcmp(&display->AcceptedModel, &lag->fitted, sizeof(OVD_Trans)), 0);
    EXPECT_EQ(std::memcmp(&display->SuggestedModel, &lag->fitted, sizeof(OVD_Trans)), 0);
    // Filling type, range, sill and nugget from the fit must end in one evaluation of the curve,
    // not one for each control.
    EXPECT_EQ(lag->modelCalls, 1);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(VariogramDisplay, TheClassesFoundAreReadBackAndCharted) {
    // The library reports 50 classes where 72 were asked for. The count found has to replace the
    // count asked for in the chart and in the request for the model curve, or both would run on
    // past the last class with data.
    lag->lagsFound = 50;
    auto display = MakeDisplay();
    display->ComputeVariogram();
    EXPECT_EQ(display->LagCount, 50);
    EXPECT_EQ(lag->modelRequest.nLags, 50);
    // Isotropic, two directions: red and lime experimental series, one white model line.
    forms::TPESGraph &graph = *display->PESGraph1;
    ASSERT_EQ(graph.Subsets(), 3);
    ASSERT_EQ(graph.Points(), 50);
    EXPECT_EQ(graph.SubsetColor(0), QColor(255, 0, 0));
    EXPECT_EQ(graph.SubsetColor(1), QColor(0, 255, 0));
    EXPECT_EQ(graph.SubsetColor(2), QColor(255, 255, 255));
    EXPECT_EQ(graph.SubsetMethod(2), forms::pmLine);
    for (int k : {0, 1, 49}) {
        EXPECT_EQ(graph.XData(0, k), double(float(k) * 10.0f));
        EXPECT_EQ(graph.XData(2, k), double(float(k) * 10.0f));
        EXPECT_EQ(graph.YData(0, k), 10 + k);    // direction 1 from ovVariogram
        EXPECT_EQ(graph.YData(1, k), 20 + k);    // direction 2
        EXPECT_EQ(graph.YData(2, k), 100.5 + k); // the model curve from ovVariogramModel
    }
}

// With one direction the spins for the active direction, its azimuth and its tolerance are locked,
// and the tolerance is 90 to either side. That covers a half circle, and as a pair of points
// counts the same in both senses, no pair is left out.
TEST_F(VariogramDisplay, OneDirectionDisablesItsSpinsAndTakesTheWholeCircle) {
    auto display = MakeDisplay();
    display->SpinEdit1->SetValue(1);
    EXPECT_FALSE(display->SpinEdit2->isEnabled());
    EXPECT_FALSE(display->SpinEdit3->isEnabled());
    EXPECT_FALSE(display->SpinEdit4->isEnabled());
    EXPECT_EQ(display->SpinEdit4->Value(), 90);
    display->ComputeVariogram();
    EXPECT_EQ(lag->request.nDirections, 1);
    EXPECT_EQ(lag->request.tolerance[0], 90.0f);
    // Three directions are spread over the full circle, 360 / 3 = 120 apart, and the tolerance is
    // half of that. Azimuths counts from 0, so index 2 is direction 3.
    display->SpinEdit1->SetValue(3);
    EXPECT_TRUE(display->SpinEdit4->isEnabled());
    EXPECT_EQ(display->SpinEdit4->Value(), 60);
    EXPECT_EQ(display->Azimuths[2], 240);
    EXPECT_EQ(display->AngleLists[5]->Items(), (QStringList{"0", "120", "240"}));
}

TEST_F(VariogramDisplay, LagsThatGiveNoClassesOrTooManyAreRefusedBeforeOvlag) {
    // The class count is Trunc(0.5 x diagonal / lag) + 2. NaN makes comparisons false and can slip
    // past a simple range check; 1e-4 asks for about 7 million classes; 1e-60 gives a count beyond
    // any integer type and becomes 0 when stored as a float.
    const double refused[] = {0,
                              -1,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              1e-4,
                              1e-60};
    for (double lagDistance : refused) {
        SCOPED_TRACE(lagDistance);
        auto display = MakeDisplay(lagDistance);
        display->ComputeVariogram();
        EXPECT_EQ(lag->variogramCalls, 0);
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_NE(messages.Texts()[0].find("lag distance"), std::string::npos);
        EXPECT_FALSE(display->VariogramComputed);
        messages.Clear();
    }
    // The same points with a lag of 1 are accepted: Trunc(707.1) + 2 = 709.
    auto display = MakeDisplay(1);
    display->ComputeVariogram();
    EXPECT_EQ(lag->variogramCalls, 1);
    EXPECT_EQ(lag->request.nLags, 709);
}

TEST_F(VariogramDisplay, DuplicateAzimuthsAreRefused) {
    auto display = MakeDisplay();
    // SpinEdit2 chooses the direction to edit and SpinEdit3 sets its azimuth, so the order
    // matters. The edit takes the duplicate silently; ComputeVariogram refuses it before ovlag is
    // called.
    display->SpinEdit2->SetValue(2);
    display->SpinEdit3->SetValue(0); // direction 2 onto direction 1
    EXPECT_EQ(display->Azimuths[1], 0);
    EXPECT_EQ(display->AngleLists[0]->Item(1), "0");
    display->ComputeVariogram();
    EXPECT_EQ(lag->variogramCalls, 0);
    EXPECT_EQ(messages.Joined(), "Cannot have duplicate angle settings");
}

TEST_F(VariogramDisplay, AModelThatCannotBeFittedIsShownFlatUntilAValueChanges) {
    // This result means that the experimental variogram was computed but no model fits it, unlike
    // 0x2000011F in the next test, which fails the whole computation. The count of 1 limits it to
    // one call, so the last computation of this test succeeds.
    lag->variogramResults[0] = 0x04000130;
    lag->variogramResultCount = 1;
    auto display = MakeDisplay();
    display->ComputeVariogram();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("No variogram model could be fitted"), std::string::npos)
        << messages.Joined();
    EXPECT_TRUE(display->ModelFitFailed);
    EXPECT_TRUE(display->VariogramComputed);
    EXPECT_EQ(lag->modelCalls, 0);
    forms::TPESGraph &graph = *display->PESGraph1;
    EXPECT_EQ(graph.YData(0, 3), 13);
    EXPECT_EQ(graph.YData(2, 3), 0);
    // A model value changed by the user is evaluated.
    display->NuggetEdit->SetValue(2);
    EXPECT_EQ(lag->modelCalls, 1);
    EXPECT_EQ(lag->modelReceived.nugget, 2.0f);
    // The double's curve is 100 + nugget + class, so 100 + 2 + 3.
    EXPECT_EQ(graph.YData(2, 3), 105);
    // A later failing model edit keeps the display and its curves.
    lag->modelResults[0] = 0x20000185;
    lag->modelResultCount = 1;
    display->NuggetEdit->SetValue(7);
    // One message more than before. A nugget of 7 would have moved the curve to 110; it stays at
    // 105 because a failed evaluation must not replace the last good curve.
    EXPECT_EQ(messages.Texts().size(), 2u);
    EXPECT_TRUE(display->VariogramComputed);
    EXPECT_EQ(graph.YData(2, 3), 105);
    // A computation that succeeds clears the flag.
    display->ComputeVariogram();
    EXPECT_FALSE(display->ModelFitFailed);
}

// Without an experimental variogram there is nothing to set a model against, so the model entry is
// not called and the flag stays false after a single message.
TEST_F(VariogramDisplay, AFailingFirstComputationLeavesNothingComputed) {
    lag->variogramResults[0] = 0x2000011F;
    lag->variogramResultCount = 1;
    auto display = MakeDisplay();
    display->ComputeVariogram();
    EXPECT_FALSE(display->VariogramComputed);
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(lag->modelCalls, 0);
}

TEST_F(VariogramDisplay, SuggestedModelGoesBackToTwoDirectionsAndTheFittedModel) {
    auto display = MakeDisplay();
    display->ComputeVariogram();
    auto &driver = forms::ModalDriver::Instance();
    // These are filled inside the steps, while the dialog is open: the recorder keeps just the
    // latest model, which a later evaluation would overwrite.
    int modelCallsBefore = 0;
    OVD_Trans received{};
    double nugget = -1;
    // Four directions and a typed nugget move the display away from the suggestion, so that
    // Button2 has something to undo.
    driver.Set("SpinEdit1", "4");
    driver.Set("DoubleEdit45", "2.5");
    driver.Run([&](forms::TForm &) { modelCallsBefore = lag->modelCalls; });
    driver.Click("Button2");
    driver.Run([&](forms::TForm &) {
        received = lag->modelReceived;
        nugget = display->NuggetEdit->Value();
    });
    driver.Click("Button4");
    EXPECT_EQ(display->ShowModal(), forms::mrCancel);
    // The driver collects steps that failed instead of stopping the test; unchecked, a control
    // that was not found would go unnoticed.
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_GT(lag->modelCalls, modelCallsBefore);
    EXPECT_EQ(display->SpinEdit1->Value(), 2);
    EXPECT_EQ(display->Azimuths[0], 0);
    EXPECT_EQ(display->Azimuths[1], 90);
    EXPECT_EQ(display->Tolerances[0], 45);
    EXPECT_EQ(display->Tolerances[1], 45);
    EXPECT_EQ(nugget, 2.5); // the nugget edit is left as it was
    // The suggested model is evaluated whole, its own nugget included.
    EXPECT_EQ(std::memcmp(&received, &lag->fitted, sizeof(OVD_Trans)), 0);
}

TEST_F(VariogramDisplay, SixRowsWithoutStructureFallBackOnTheSuggestedFirstStructure) {
    auto display = MakeDisplay();
    display->ComputeVariogram();
    auto &driver = forms::ModalDriver::Instance();
    // The 123 typed into row 1 must not survive: once all six rows are without a structure, row 1
    // is filled from the suggested model, so the range sent is 300 again.
    driver.Set("DoubleEdit1", "123");
    driver.Set("ComboBox1", "<NONE>");
    OVD_Trans received{};
    int type = -1;
    driver.Run([&](forms::TForm &) {
        received = lag->modelReceived;
        type = display->TypeLists[0]->ItemIndex();
    });
    driver.Click("Button4");
    display->ShowModal();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(type, 1);
    EXPECT_EQ(received.nStructures, 1);
    EXPECT_EQ(received.type[0], 1);
    EXPECT_EQ(received.range[0], 300.0f);
    EXPECT_EQ(received.sill[0], 40.0f);
}

TEST_F(VariogramDisplay, PowerSetsItsExponentAndOtherTypesTheFirstStructure) {
    auto display = MakeDisplay();
    display->ComputeVariogram();
    auto &driver = forms::ModalDriver::Instance();
    double powerRange = 0, powerSill = 0, backRange = 0, backSill = 0, refused = 0;
    driver.Set("ComboBox2", "Power");
    driver.Run([&](forms::TForm &) {
        powerRange = display->RangeEdits[1]->Value();
        powerSill = display->SillEdits[1]->Value();
    });
    driver.Set("DoubleEdit5", "2.5"); // above the power's 2: refused by the edit
    driver.Run([&](forms::TForm &) { refused = display->RangeEdits[1]->Value(); });
    driver.Set("ComboBox2", "Gaussian");
    driver.Run([&](forms::TForm &) {
        backRange = display->RangeEdits[1]->Value();
        backSill = display->SillEdits[1]->Value();
    });
    driver.Click("Button4");
    display->ShowModal();
    EXPECT_EQ(powerRange, 1);
    EXPECT_EQ(powerSill, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(backRange, 300);
    EXPECT_EQ(backSill, 40);
    EXPECT_EQ(lag->modelReceived.nStructures, 2);
    EXPECT_EQ(lag->modelReceived.type[1], 3);
}

// One display object is shown twice. Edits change the working model, and OK copies it into
// AcceptedModel: Cancel with nugget 3 keeps the accepted 0.5, OK with nugget 4 replaces it, and
// the range stays 300 because it was not edited.
TEST_F(VariogramDisplay, OkAcceptsTheWorkingModelCancelDoesNot) {
    auto display = MakeDisplay();
    display->ComputeVariogram();
    auto &driver = forms::ModalDriver::Instance();
    driver.Set("DoubleEdit45", "3");
    driver.Click("Button4");
    EXPECT_EQ(display->ShowModal(), forms::mrCancel);
    EXPECT_EQ(display->AcceptedModel.nugget, 0.5f);
    driver.Set("DoubleEdit45", "4");
    driver.Click("Button3");
    EXPECT_EQ(display->ShowModal(), forms::mrOk);
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(display->AcceptedModel.nugget, 4.0f);
    EXPECT_EQ(display->AcceptedModel.range[0], 300.0f);
}

TEST_F(VariogramDisplay, AnisotropicStructuresDrawOneEllipseEach) {
    auto display = MakeDisplay();
    display->ComputeVariogram();
    auto &driver = forms::ModalDriver::Instance();
    int ellipses = 0, series = 0;
    double longest = 0;
    // Rows 2 and 3 get a structure beside the fitted one in row 1, hence three ellipses in the
    // rose.
    driver.Set("ComboBox2", "Exponential");
    driver.Set("ComboBox3", "Gaussian");
    driver.Set("CheckBox1", "1");
    driver.Set("DoubleEdit4", "2.34");
    driver.Set("ComboBox7", "90");
    driver.Run([&](forms::TForm &) {
        ellipses = display->PEPGraph1->Subsets();
        series = display->PESGraph1->Subsets();
        // A full turn in one-degree points, so the largest radius is the long axis whatever its
        // angle. The base radius is 10 and the ratio typed is 2.34, yet 23 is expected and not
        // 23.4: a rounding lies between the edit and the rose.
        for (int i = 0; i <= 360; ++i)
            longest = std::max(longest, display->PEPGraph1->YData(0, i));
    });
    driver.Click("Button4");
    display->ShowModal();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(ellipses, 3);
    EXPECT_EQ(series, 4); // two experimental series and a model curve per direction
    EXPECT_NEAR(longest, 23, 1e-9);
    EXPECT_EQ(lag->modelReceived.anisotropic, 1);
    EXPECT_EQ(lag->modelReceived.angle[0], 90.0f);
    // Isotropic again: one circle of radius 10.
    display->CheckBox1->SetChecked(false);
    EXPECT_EQ(display->PEPGraph1->Subsets(), 1);
    EXPECT_NEAR(display->PEPGraph1->YData(0, 45), 10, 1e-9);
}

TEST_F(VariogramDisplay, ApplyWithAnisotropicModellingAsksFirst) {
    auto display = MakeDisplay();
    // A new computation turns anisotropic modelling off, so the user is asked first. No must leave
    // the check box and ovlag alone; Yes clears the box and goes on to compute. Each answer is
    // queued before the call that asks.
    display->CheckBox1->SetChecked(true);
    messages.Answer(win::IDNO);
    display->ComputeVariogram();
    EXPECT_EQ(lag->variogramCalls, 0);
    EXPECT_TRUE(display->CheckBox1->Checked());
    messages.Answer(win::IDYES);
    display->ComputeVariogram();
    EXPECT_EQ(lag->variogramCalls, 1);
    EXPECT_FALSE(display->CheckBox1->Checked());
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_NE(messages.Texts()[0].find("disable anisotropic modelling"), std::string::npos);
}

TEST_F(VariogramDisplay, ALagBelowTheProposedOneIsOnlyWarnedAbout) {
    auto display = MakeDisplay(10);
    display->DoubleEdit46->SetValue(5);
    // The value is kept in spite of the warning. A lag of 20, above the minimum, adds no second
    // message.
    EXPECT_EQ(display->DoubleEdit46->Value(), 5);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Setting the lag distance below 10", 0), 0u)
        << messages.Joined();
    EXPECT_NE(messages.Texts()[0].find(" may not be appropriate."), std::string::npos);
    display->DoubleEdit46->SetValue(20);
    EXPECT_EQ(messages.Texts().size(), 1u);
    // Without a minimum (the analysis) there is no warning.
    display->SetLagDistance(10, false);
    display->DoubleEdit46->SetValue(1);
    EXPECT_EQ(messages.Texts().size(), 1u);
}

TEST_F(VariogramDisplay, TheChartMenuSwitchesToMonochromeAndBack) {
    auto display = MakeDisplay();
    auto &driver = forms::ModalDriver::Instance();
    bool mono = false, back = true;
    // The menu has to be open before the driver can choose from it, so each choice follows a step
    // that opens it. The entry names the mode to switch to, so its text changes with the current
    // one.
    driver.Run([&](forms::TForm &) { display->PESGraph1->ShowPopup(QPoint(10, 10)); });
    driver.ChooseMenu("MonoChrome Display");
    driver.Run([&](forms::TForm &) {
        mono = display->PESGraph1->Monochrome;
        display->PESGraph1->ShowPopup(QPoint(10, 10));
    });
    driver.ChooseMenu("Colour Display");
    driver.Run([&](forms::TForm &) { back = display->PESGraph1->Monochrome; });
    driver.Click("Button4");
    display->ShowModal();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(mono);
    EXPECT_FALSE(back);
}

// Colour 0 is the white of the isotropic model line; 1 and 2 are the red and lime that the chart
// and the rose give to the first two directions, so a change of the table shows in both.
TEST(DirectionColours, FollowTheDirectionNumber) {
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(0)), QColor(255, 255, 255));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(1)), QColor(255, 0, 0));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(2)), QColor(0, 255, 0));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(3)), QColor(0, 0, 255));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(4)), QColor(255, 128, 0));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(6)), QColor(255, 255, 0));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(7)), QColor(255, 255, 255));
    EXPECT_EQ(forms::ToQColor(ovdesk::DirectionColour(8)), QColor(0, 0, 0));
}

TEST_F(VariogramDisplay, TheRoseFillsTheActiveWedgeAndHatchesTheOthers) {
    auto display = MakeDisplay();
    display->SpinEdit2->SetValue(2); // direction 2 (90, lime) active
    QImage rose = display->PaintBox1->grab().toImage();
    const int c = rose.width() / 2;
    // Inside the wedge of each direction, off its arrow: 30 pixels from the centre at 20
    // degrees beside the azimuth.
    auto at = [&](double azimuth) {
        // Azimuths run clockwise from north and the image's y grows downwards, hence sine for x
        // and minus cosine for y. At 110 degrees, which is 90 + 20 in the lime wedge, the point is
        // 28 pixels right of the centre and 10 below it. Being 20 degrees off the azimuth stays
        // well within the tolerance of 45.
        double a = azimuth * M_PI / 180;
        return QPoint(int(c + 30 * std::sin(a)), int(c - 30 * std::cos(a)));
    };
    EXPECT_EQ(QColor(rose.pixel(at(110))), QColor(0, 255, 0));
    // Direction 1's wedge is hatched: some of it red, not all of it.
    int red = 0, other = 0;
    // A patch of 7 by 7 pixels, as a single pixel could hit or miss a hatch line by chance.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            QPoint p = at(20) + QPoint(dx, dy);
            (QColor(rose.pixel(p)) == QColor(255, 0, 0) ? red : other)++;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(other, 0);
}

// The analysis reads the column into a point file, computes with the default lag, shows the
// display to look at only, and removes the point file when it is closed.
TEST_F(VariogramDisplay, AnalysisShowsTheDisplayWithCloseAndRemovesItsPointFile) {
    TempDir dir;
    WriteText(dir / "levels.csv", "X;Y;Height\n");
    {
        std::string rows;
        // Eight points to a row, 0.013 degrees apart, with 0.011 between rows; the last row has
        // four. Point 59, for instance, lies at 2.039, 48.077 with the height 100 + 59 % 7 = 103.
        for (int i = 0; i < 60; ++i)
            rows += std::to_string(2 + 0.013 * (i % 8)) + ";" +
                    std::to_string(48 + 0.011 * (i / 8)) + ";" + std::to_string(100 + i % 7) + "\n";
        WriteText(dir / "levels.csv", "X;Y;Height\n" + rows);
    }
    // ASSERT inside a lambda leaves the lambda only, so a failed statement is reported with its
    // text but the test runs on.
    auto Do = [&](const std::string &statement) {
        std::string error;
        ASSERT_EQ(host->Application().Do(statement, &error), 0) << statement << ": " << error;
    };
    Do("Open Table \"" + dir / "levels.csv" + "\"");
    Do("Commit Table levels As \"" + dir / "levels.tab" + "\"");
    Do("Close Table levels");
    Do("Open Table \"" + dir / "levels.tab" + "\"");
    Do("Create Points For levels Using X, Y CoordSys Earth Projection 1, 104");
    messages.Clear();

    auto &driver = forms::ModalDriver::Instance();
    driver.Set("TableList", "levels");
    driver.Set("ColumnList", "Height");
    driver.Click("OkButton");
    // Each flag starts as the opposite of what is expected, so it must really have been read from
    // the open form.
    bool closeShown = false, okShown = true, cancelShown = true, pointFileThere = false;
    driver.Run([&](forms::TForm &form) {
        closeShown = form.findChild<QWidget *>("Button5")->isVisible();
        okShown = form.findChild<QWidget *>("Button3")->isVisible();
        cancelShown = form.findChild<QWidget *>("Button4")->isVisible();
        // Asked while the display is open, because the file must be gone once the dialog has
        // returned. The recorder still holds the path then, which lets the test look for the file
        // again.
        pointFileThere = win::FileExists(lag->pointFile);
    });
    driver.Click("Button5");
    callsvariAnalysis();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_TRUE(closeShown);
    EXPECT_FALSE(okShown);
    EXPECT_FALSE(cancelShown);
    ASSERT_EQ(lag->variogramCalls, 1);
    EXPECT_TRUE(pointFileThere);
    EXPECT_FALSE(win::FileExists(lag->pointFile));
    // The diagonal divided by 250: 127 classes, or 126 by rounding.
    EXPECT_GE(lag->request.nLags, 126);
    // Half the diagonal over a 250th of it is 125, and 2 more make 127; when rounding puts the
    // quotient just under 125, Trunc gives 124 and the count is 126.
    EXPECT_LE(lag->request.nLags, 127);
}

} // namespace

// The analysis dialog is not alive when ovdesk starts, so the walk over every form misses it.
TEST_F(VariogramDisplay, AnalysisDialogKeepsItsControlsApart) {
    // Shown without a modal loop, so LayoutFaults sees the controls of a visible form and no
    // driver step is needed to close it.
    ovdesk::TpointVariogramAnalysis dialog(nullptr);
    dialog.show();
    QStringList faults = forms::LayoutFaults(dialog);
    dialog.hide();
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// An interpolation wizard waiting for a hull pick is freed when the analysis is shown, and
// the pick flag cleared.
TEST_F(VariogramDisplay, AnalysisShownFreesAWizardThatWaitsForAPick) {
    TempDir dir;
    WriteText(dir / "few.csv", "X;Y;Height\n2;48;1\n2.1;48.1;2\n2.2;48;3\n");
    std::string error;
    for (std::string statement :
         {"Open Table \"" + dir / "few.csv" + "\"",
          "Commit Table few As \"" + dir / "few.tab" + "\"", std::string("Close Table few"),
          "Open Table \"" + dir / "few.tab" + "\"",
          std::string("Create Points For few Using X, Y CoordSys Earth Projection 1, 104")})
        ASSERT_EQ(host->Application().Do(statement, &error), 0) << statement << ": " << error;
    const int interpolation = int(ovdesk::PickWizard::Interpolation);
    // QPointer turns null when the form is destroyed, which lets the test see the deletion without
    // touching freed memory. The form is handed to the desk and so is not deleted here.
    QPointer<forms::TForm> waiting = new forms::TForm(nullptr, "Waiting");
    ovdesk::Desk().PickWizards[interpolation].Set(waiting);
    // Form and flag together make up a waiting wizard, so both are set by hand and both have to be
    // cleared.
    ovdesk::Desk().PickFlags[interpolation] = true;
    auto &driver = forms::ModalDriver::Instance();
    // The dialog is cancelled at once: showing it is enough to free the waiting wizard, and no
    // computation runs.
    driver.Click("CancelButton");
    callsvariAnalysis();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(waiting.isNull());
    EXPECT_FALSE(ovdesk::Desk().PickFlags[interpolation]);
    EXPECT_EQ(lag->variogramCalls, 0);
}

// ---- The kriging pages of the interpolation wizard --------------------------------------

extern "C" void callInterpolate(void);

namespace {

// Drives the interpolation wizard through its kriging pages with both libraries replaced: ovlag
// hands over the prepared fit, and ovestimate records its arguments and copies prepared grids as
// its results. A test queues steps with ToKriging2 and its own calls up to one that ends the
// wizard, then calls Run; krig, lag and the recorded statements show what was passed on.
class KrigingPages : public VariogramDisplay {
protected:
    TempDir dir;
    void *estimateModule = nullptr;
    KrigingDoubleState *krig = nullptr;

    // A fatal failure in the base SetUp returns from that function only, so it is asked for here
    // before anything uses the desk.
    void SetUp() override {
        VariogramDisplay::SetUp();
        if (HasFatalFailure())
            return;
        estimateModule =
            dlopen((Fixture("wizard_doubles") + "ovestimate.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(estimateModule, nullptr) << dlerror();
        // Like lag, this state belongs to the loaded library: it is reset for each test and is
        // invalid once TearDown closes the handle.
        krig = reinterpret_cast<KrigingDoubleFn>(dlsym(estimateModule, "KrigingDouble"))();
        *krig = KrigingDoubleState{};
        MakePoints();
        // Grids for the recording ovestimate to copy as its results.
        std::snprintf(krig->estimateSource, 260, "%s", MakeGrid("estimated").c_str());
        std::snprintf(krig->varianceSource, 260, "%s", MakeGrid("variances").c_str());
        messages.Clear();
        // Opened reads these statements, and the ones that set up the table must not be among
        // them.
        recording.statements.clear();
    }
    void TearDown() override {
        VariogramDisplay::TearDown();
        if (estimateModule)
            dlclose(estimateModule);
    }
    void Do(const std::string &statement) { ovtest::HostDo(host->Application(), statement); }
    std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host->Application(), expression);
    }
    // 60 points on a lattice of 0.013 by 0.011 degrees, two of them twice.
    void MakePoints() {
        std::string rows = "X;Y;Height\n";
        for (int i = 0; i < 62; ++i) {
            // Rows 60 and 61 repeat the places of points 0 and 1 with other heights, 104 and 105
            // against 100 and 101, so the wizard has coincident points to merge.
            int j = i < 60 ? i : i - 60;
            rows += std::to_string(2 + 0.013 * (j % 8)) + ";" +
                    std::to_string(48 + 0.011 * (j / 8)) + ";" + std::to_string(100 + i % 7) + "\n";
        }
        WriteText(dir / "levels.csv", rows);
        Do("Open Table \"" + dir / "levels.csv" + "\"");
        Do("Commit Table levels As \"" + dir / "levels.tab" + "\"");
        Do("Close Table levels");
        Do("Open Table \"" + dir / "levels.tab" + "\"");
        Do("Create Points For levels Using X, Y CoordSys Earth Projection 1, 104");
    }
    // Makes a real grid of 3 by 3 through the bound library, because the desk goes on to open the
    // copies as tables. Failures use EXPECT, as ASSERT cannot stand in a function that returns a
    // value.
    std::string MakeGrid(const std::string &name) {
        std::string tab = dir / (name + ".tab");
        GridHeader *grid = nullptr;
        EXPECT_EQ(ovdesk::lib::ovCreateGrid(&grid, tab.c_str(), "CoordSys Earth Projection 1, 104",
                                            2, 2.1, 48, 48.1, 3, 3, OV_GRID_NUMERIC, 0, "test"),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 10;
        EXPECT_EQ(ovdesk::lib::ovFinishGridCreate(grid), 0u);
        return tab;
    }
    // Start page, the point table, Kriging_1's Next; the output name on Kriging_2.
    void ToKriging2(const std::string &output) {
        // Nothing is clicked yet: these steps wait until Run opens the wizard. They end on
        // Kriging_2 with the wizard still open, so a test has to add the steps that finish or
        // cancel it.
        auto &driver = forms::ModalDriver::Instance();
        driver.Set("MethodGroup", "&Kriging");
        driver.Click("StartNext");
        driver.Set("TableList", "levels");
        driver.Set("ColumnList", "Height");
        driver.Click("TableNext");
        driver.Click("Kriging1Next");
        driver.Set("Kriging2FileEdit", QString::fromStdString(output));
    }
    void Run() {
        callInterpolate();
        auto &driver = forms::ModalDriver::Instance();
        // Steps left over mean that the wizard closed sooner than the test expected.
        EXPECT_EQ(driver.Pending(), 0u);
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> opened;
        for (const std::string &s : recording.statements)
            if (s.rfind("Open Table", 0) == 0 || s.rfind("Map from", 0) == 0)
                opened.push_back(s);
        return opened;
    }
};

TEST_F(KrigingPages, MethodsAndDriftFlagsGoAsTheEngineNumbersThem) {
    // ticks is what the user sets, drift what must reach the library. With universal kriging the
    // third tick arrives as drift[2] = 1; for the other two methods the flags must be 0, even with
    // all five boxes ticked. The library counts simple 0, ordinary 1 and universal 2, whereas the
    // radio group has Ordinary at index 0, so its index cannot be passed on as it is.
    struct Case {
        const char *method;
        bool ticks[5];
        int32_t drift[5];
        int32_t engineMethod;
    } cases[] = {
        {"&Universal kriging", {false, false, true, false, false}, {0, 0, 1, 0, 0}, 2},
        {"&Ordinary kriging", {true, true, true, true, true}, {0, 0, 0, 0, 0}, 1},
        {"&Simple kriging", {true, false, true, false, false}, {0, 0, 0, 0, 0}, 0},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        auto &driver = forms::ModalDriver::Instance();
        std::string output = dir / ("k" + std::to_string(++run) + ".tab");
        ToKriging2(output);
        driver.Click("Kriging2Set");
        // The boxes are ticked while universal kriging enables them.
        driver.Set("Kriging3Method", "&Universal kriging");
        for (int i = 0; i < 5; ++i)
            driver.Set(QString("Kriging3Trend%1").arg(i + 1), c.ticks[i] ? "1" : "0");
        driver.Set("Kriging3Method", c.method);
        driver.Click("Kriging3Ok");
        driver.Click("Kriging2Finish");
        Run();
        EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        // The state is not reset between the cases, so the calls add up with run.
        ASSERT_EQ(krig->calls, run);
        EXPECT_EQ(krig->method, c.engineMethod);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(krig->drift[i], c.drift[i]) << i;
        // Both grids were opened after the point table.
        EXPECT_EQ(Eval("numtables()"), "3");
        // The point table is number 1 and the numbers close up after each removal, so table 2 is
        // closed until just the points are left for the next case.
        while (Eval("numtables()") != "1")
            Do("Close Table TableInfo(2,1)");
    }
}

TEST_F(KrigingPages, FinishFitsTheVariogramKrigsTheMergedPointsAndMapsTheVarianceFirst) {
    std::string output = dir / "k.tab";
    auto &driver = forms::ModalDriver::Instance();
    ToKriging2(output);
    driver.Click("Kriging2Finish");
    Run();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    ASSERT_EQ(krig->calls, 1);
    // The variogram was computed on the way, on the merged points, and its fit used.
    EXPECT_EQ(lag->variogramCalls, 1);
    // Both libraries must be given the same merged file; a model fitted to other points would not
    // belong to the kriged ones.
    EXPECT_STREQ(krig->pointFile, lag->pointFile);
    EXPECT_EQ(std::memcmp(&krig->model, &lag->fitted, sizeof(OVD_Trans)), 0);
    EXPECT_STREQ(krig->estimate, output.c_str());
    EXPECT_STREQ(krig->variance, (dir / "k_var.tab").c_str());
    EXPECT_EQ(krig->minPoints, 3);
    EXPECT_EQ(krig->maxPoints, 10);
    EXPECT_EQ(krig->block, 0);
    EXPECT_EQ(krig->xBlock, 1);
    EXPECT_EQ(krig->yBlock, 1);
    // 60 distinct points of the 62: the diagonal of 0.091 by 0.077 degrees.
    const double d2 = std::hypot(0.013 * 7, 0.011 * 7);
    EXPECT_NEAR(krig->searchRadius, d2, 1e-9);
    EXPECT_NEAR(krig->cellSize, d2 / 250, 1e-9);
    EXPECT_NEAR(lag->request.lag, d2 / 250, 1e-9);
    // The merged point file is gone with the wizard.
    EXPECT_FALSE(win::FileExists(krig->pointFile));
    std::vector<std::string> opened = Opened();
    // An open and a map statement for each grid, variance before estimate, so the estimate's map
    // comes last.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_NE(opened[0].find("k_var.tab"), std::string::npos) << opened[0];
    EXPECT_EQ(opened[1].rfind("Map from", 0), 0u) << opened[1];
    EXPECT_NE(opened[2].find("k.tab"), std::string::npos) << opened[2];
    EXPECT_EQ(opened[2].find("k_var.tab"), std::string::npos) << opened[2];
    EXPECT_EQ(opened[3].rfind("Map from", 0), 0u) << opened[3];
}

// The builder computes once and shows the display; what OK accepts there is what is kriged,
// without another computation.
TEST_F(KrigingPages, TheBuildersAcceptedModelIsKriged) {
    auto &driver = forms::ModalDriver::Instance();
    ToKriging2(dir / "k.tab");
    driver.Click("Kriging2Builder");
    double lagShown = 0;
    driver.Run([&](forms::TForm &form) {
        lagShown = form.findChild<forms::TDoubleEdit *>("DoubleEdit46")->Value();
    });
    driver.Set("DoubleEdit45", "1.5"); // the nugget
    driver.Click("Button3");
    // Finish has to reuse the model accepted in the display: the computation count stays at 1, and
    // the typed nugget 1.5 arrives beside the fitted range 300.
    driver.Click("Kriging2Finish");
    Run();
    EXPECT_EQ(lag->variogramCalls, 1);
    ASSERT_EQ(krig->calls, 1) << messages.Joined();
    EXPECT_EQ(krig->model.nugget, 1.5f);
    EXPECT_EQ(krig->model.range[0], 300.0f);
    EXPECT_DOUBLE_EQ(lagShown, krig->cellSize);
}

// Button and close box must do the same on the model page: go back to Kriging_2 with the former
// settings, not end the wizard. That is why a Kriging2Cancel follows in both rounds.
TEST_F(KrigingPages, CancelOrCloseOnTheModelPageRestoresItsSettings) {
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close box" : "Cancel");
        auto &driver = forms::ModalDriver::Instance();
        ToKriging2(dir / "k.tab");
        driver.Click("Kriging2Set");
        driver.Set("Kriging3Method", "&Universal kriging");
        driver.Set("Kriging3Trend4", "1");
        std::string panelWhileUniversal;
        // The method's name on Kriging_2 changes as soon as the choice is made, before OK, so
        // going back must restore the panel too and not just the controls.
        driver.Run([&](forms::TForm &form) {
            panelWhileUniversal =
                form.findChild<forms::TPanel *>("Kriging2Method")->Text().toStdString();
        });
        if (byClose)
            driver.CloseForm();
        else
            driver.Click("Kriging3Cancel");
        int page = -1, method = -1;
        // Start values are the reverse of the outcome: Kriging3Trend4 was ticked here and must be
        // clear again, while Kriging3Trend1 is ticked by default and must remain so.
        bool a20 = true, a10 = false;
        std::string panel;
        driver.Run([&](forms::TForm &form) {
            page = form.findChild<forms::TPageControl *>("PageControl1")->ActivePageIndex();
            method = form.findChild<forms::TRadioGroup *>("Kriging3Method")->ItemIndex();
            a20 = form.findChild<forms::TCheckBox *>("Kriging3Trend4")->Checked();
            a10 = form.findChild<forms::TCheckBox *>("Kriging3Trend1")->Checked();
            panel = form.findChild<forms::TPanel *>("Kriging2Method")->Text().toStdString();
        });
        driver.Click("Kriging2Cancel");
        Run();
        EXPECT_EQ(panelWhileUniversal, "Universal");
        EXPECT_EQ(page, int(ovdesk::TInterpolateWizard::Kriging2Page));
        EXPECT_EQ(method, 0);
        EXPECT_FALSE(a20);
        EXPECT_TRUE(a10);
        EXPECT_EQ(panel, "Ordinary");
        EXPECT_EQ(krig->calls, 0);
    }
}

TEST_F(KrigingPages, BlockKrigingOffResetsBothSizes) {
    auto &driver = forms::ModalDriver::Instance();
    ToKriging2(dir / "k.tab");
    driver.Click("Kriging2Set");
    driver.Set("Kriging3Block", "1");
    driver.Set("Kriging3XBlock", "4");
    driver.Set("Kriging3YBlock", "7");
    int x = 0, y = 0, xOff = 0, yOff = 0;
    bool enabledOff = true;
    // The pointers are captured by value: the step runs after look has returned, when references
    // to its parameters would dangle. enabledOff is written by both looks, and the second one,
    // with block kriging off, counts.
    auto look = [&](int *xv, int *yv) {
        driver.Run([&, xv, yv](forms::TForm &form) {
            *xv = form.findChild<forms::TSpinEdit *>("Kriging3XBlock")->Value();
            *yv = form.findChild<forms::TSpinEdit *>("Kriging3YBlock")->Value();
            enabledOff = form.findChild<forms::TSpinEdit *>("Kriging3XBlock")->isEnabled();
        });
    };
    look(&x, &y);
    // Switching off must put back 1 and 1, the sizes sent when no blocks are used, and not leave 4
    // and 7 behind in disabled edits.
    driver.Set("Kriging3Block", "0");
    look(&xOff, &yOff);
    driver.Click("Kriging3Ok");
    driver.Click("Kriging2Cancel");
    Run();
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(xOff, 1);
    EXPECT_EQ(yOff, 1);
    EXPECT_FALSE(enabledOff);
}

// Finish cannot krige without a model, so it opens the display for the user to set one. Its Cancel
// ends the wizard as well: no Kriging2Cancel is queued, and Run returns all the same.
TEST_F(KrigingPages, AModelThatCannotBeFittedIsShownAndItsCancelEndsTheWizard) {
    lag->variogramResults[0] = 0x04000130;
    lag->variogramResultCount = 1;
    auto &driver = forms::ModalDriver::Instance();
    ToKriging2(dir / "k.tab");
    driver.Click("Kriging2Finish");
    std::string shown;
    driver.Run([&](forms::TForm &form) { shown = form.objectName().toStdString(); });
    driver.Click("Button4"); // the display's Cancel
    Run();
    EXPECT_EQ(shown, "VariogramDisplay");
    EXPECT_EQ(krig->calls, 0);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("No variogram model could be fitted"), std::string::npos);
}

// Here there is no variogram to show, so after one message the wizard stays open, and the test has
// to cancel it itself.
TEST_F(KrigingPages, AFailedFirstComputationStopsFinishWithoutKriging) {
    lag->variogramResults[0] = 0x2000011F;
    lag->variogramResultCount = 1;
    auto &driver = forms::ModalDriver::Instance();
    ToKriging2(dir / "k.tab");
    driver.Click("Kriging2Finish");
    bool stillOpen = false;
    driver.Run([&](forms::TForm &form) { stillOpen = form.isVisible(); });
    driver.Click("Kriging2Cancel");
    Run();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(krig->calls, 0);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
}

// The double reports failure, so whatever was written is of no use: the .tab and .grd of both
// outputs must be gone and nothing opened. The wizard closes by itself, hence no Cancel step.
TEST_F(KrigingPages, AFailedRunDeletesBothGridsAndClosesTheWizard) {
    krig->result = 0x20000183;
    auto &driver = forms::ModalDriver::Instance();
    ToKriging2(dir / "k.tab");
    driver.Click("Kriging2Finish");
    Run();
    EXPECT_EQ(krig->calls, 1);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    for (const char *file : {"k.tab", "k.grd", "k_var.tab", "k_var.grd"})
        EXPECT_FALSE(win::FileExists(dir / file)) << file;
    EXPECT_TRUE(Opened().empty());
}

} // namespace
