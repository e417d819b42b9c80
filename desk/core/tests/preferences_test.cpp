// The Preferences window through callPreferences and the forms driver: the defaults of an
// empty registry, what OK stores and a restart reads back, Cancel, refused numbers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <vector>

#include "desk_state.h"
#include "grid_manager_form.h"
#include "ovforms/modal_driver.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "started_desk.h"

using namespace desktest;

namespace {

forms::ModalDriver &Driver() {
    return forms::ModalDriver::Instance();
}

uint32_t StoredDWord(const char *name) {
    uint32_t v = 0xdeadbeef;
    EXPECT_TRUE(win::RegReadDWord(ovdesk::kPreferencesKey, name, &v)) << name;
    return v;
}

double StoredReal(const char *name) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(win::RegReadBinary(ovdesk::kPreferencesKey, name, &bytes)) << name;
    double v = -1;
    if (bytes.size() == sizeof v)
        std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

QSize Screen() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

class Preferences : public StartedDesk {
protected:
    ovdesk::TPreferences &Form() { return *ovdesk::Desk().Preferences.Get(); }
    void Restart() {
        clearDll();
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
    }
    void TearDown() override {
        EXPECT_TRUE(Driver().TakeFailures().isEmpty());
        EXPECT_EQ(Driver().Pending(), 0u);
        StartedDesk::TearDown();
    }
};

TEST_F(Preferences, AnEmptyRegistryGivesTheDefaults) {
    bool shown = false;
    Driver().Run([&](forms::TForm &form) {
        shown = true;
        EXPECT_EQ(form.Caption(), "Preferences");
        EXPECT_EQ(form.HelpContext(), 24000);
        auto &p = static_cast<ovdesk::TPreferences &>(form);
        for (forms::TCheckBox *box : {p.GI1, p.GI2, p.GM1, p.GM2, p.Docked})
            EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
        EXPECT_EQ(p.DecimalPlacesEdit->Text(), "4");
        EXPECT_EQ(p.SamplesEdit->Text(), "100");
        EXPECT_EQ(p.CrossUnitCombo->Text(), "Meters");
        EXPECT_EQ(p.CrossUnitCombo->Count(), 13);
    });
    Driver().Click("CancelButton");
    callPreferences();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 4);
    // The Grid Manager's top-left corner at the centre of the screen.
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(),
              QPoint(Screen().width() / 2, Screen().height() / 2));
}

TEST_F(Preferences, OKStoresTheValuesAndARestartReadsThemBack) {
    for (const char *box : {"GI1", "GI2", "GM1", "GM2", "Docked"})
        Driver().Set(box, "1");
    Driver().Set("DecimalPlacesEdit", "7");
    Driver().Set("SamplesEdit", "250");
    Driver().Set("CrossUnitCombo", "Nautical Miles");
    Driver().Click("OKButton");
    ovdesk::Desk().GridManager->move(30, 40);
    callPreferences();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 7);
    EXPECT_EQ(StoredDWord("DEC"), 7u);
    EXPECT_EQ(StoredReal("Cross"), 250.0);
    EXPECT_EQ(StoredDWord("CrossUnit"), 9u);
    EXPECT_EQ(StoredDWord("GI1"), 1u);
    EXPECT_EQ(StoredDWord("GMT"), 40u);
    EXPECT_EQ(StoredDWord("GML"), 30u);

    Restart();
    ovdesk::TPreferences &p = Form();
    for (forms::TCheckBox *box : {p.GI1, p.GI2, p.GM1, p.GM2, p.Docked})
        EXPECT_TRUE(box->Checked()) << box->objectName().toStdString();
    EXPECT_EQ(p.DecimalPlaces(), 7);
    EXPECT_EQ(p.CrossSamples(), 250);
    EXPECT_EQ(p.CrossUnitCombo->Text(), "Nautical Miles");
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 7);
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(), QPoint(30, 40));
}

TEST_F(Preferences, CancelPutsBackTheStoredValuesAndTheGridManagersPlace) {
    ovdesk::Desk().GridManager->move(60, 50);
    Driver().Click("OKButton");
    callPreferences();
    ovdesk::Desk().GridManager->move(200, 210);
    Driver().Set("GM1", "1");
    Driver().Set("DecimalPlacesEdit", "2");
    Driver().Click("CancelButton");
    callPreferences();
    EXPECT_FALSE(Form().GM1->Checked());
    EXPECT_EQ(Form().DecimalPlaces(), 4);
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 4);
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(), QPoint(60, 50));
    EXPECT_EQ(StoredDWord("GM1"), 0u);
    EXPECT_EQ(StoredDWord("DEC"), 4u);
}

TEST_F(Preferences, StoredValuesOutOfRangeGiveTheDefaults) {
    win::RegWriteDWord(ovdesk::kPreferencesKey, "GMT", uint32_t(Screen().height() + 5));
    win::RegWriteDWord(ovdesk::kPreferencesKey, "GML", uint32_t(-3));
    win::RegWriteDWord(ovdesk::kPreferencesKey, "CrossUnit", 13);
    win::RegWriteDWord(ovdesk::kPreferencesKey, "DEC", 15);
    Restart();
    EXPECT_EQ(Form().CrossUnitCombo->Text(), "Meters");
    EXPECT_EQ(Form().DecimalPlaces(), 4);
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(),
              QPoint(Screen().width() / 2, Screen().height() / 2));
}

struct Refusal {
    const char *control;
    const char *typed;
    const char *kept;
    const char *message; // empty: the key filter keeps the text as it was
};

TEST_F(Preferences, NumbersOutOfRangeOrNotWholeAreRefused) {
    const Refusal cases[] = {
        {"DecimalPlacesEdit", "15", "4", "Value cannot be greater than 14 or smaller than 0."},
        {"SamplesEdit", "2001", "100", "Value cannot be greater than 2000 or smaller than 1."},
        {"SamplesEdit", "0", "100", "Value cannot be greater than 2000 or smaller than 1."},
        {"DecimalPlacesEdit", "-", "4", ""},
        {"SamplesEdit", ".", "100", ""},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.typed);
        messages.Clear();
        QString text;
        Driver().Type(c.control, QString(c.typed));
        Driver().Run([&](forms::TForm &form) {
            auto &p = static_cast<ovdesk::TPreferences &>(form);
            // Leaving the field is what checks it.
            p.GI1->setFocus(Qt::OtherFocusReason);
            text = form.findChild<forms::TDoubleEdit *>(c.control)->Text();
        });
        Driver().Click("OKButton");
        callPreferences();
        EXPECT_EQ(text, c.kept);
        if (*c.message)
            ASSERT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        EXPECT_EQ(StoredDWord("DEC"), 4u);
        EXPECT_EQ(StoredReal("Cross"), 100.0);
    }
}

} // namespace
