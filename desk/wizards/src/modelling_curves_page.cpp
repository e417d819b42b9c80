// The "Curves" page: the decay curve and the exclusion curve the location profiler weighs
// by, each chosen by name, with the chart of the list that has the focus.
#include "interpolate_page_parts.h"
#include "modelling_pictures.h"
#include "modelling_wizard_form.h"
#include "ovforms/dictionary.h"

namespace ovdesk {

using namespace interpolate;

void TModellingWizard::BuildCurvesPage() {
    forms::TTabSheet *p = Pages[CurvesPage];
    auto *group = new forms::TGroupBox(p, "CurvesGroup", "Decay curve settings");
    group->setGeometry(8, 8, 160, 140);
    auto *decayLabel =
        new forms::TLabel(group, "DecayListLabel", "Decay &approaching search radius:");
    decayLabel->setGeometry(8, 20, 150, 30);
    decayLabel->setWordWrap(true);
    DecayList = new forms::TComboBox(group, "DecayList");
    DecayList->setGeometry(8, 50, 144, 22);
    decayLabel->SetFocusControl(DecayList);
    DecayList->OnEnter = [this](forms::TObject *) { ShowChart(true); };
    auto *exclusionLabel =
        new forms::TLabel(group, "ExclusionListLabel", "Decay approaching &exclusion radius:");
    exclusionLabel->setGeometry(8, 80, 150, 30);
    exclusionLabel->setWordWrap(true);
    ExclusionList = new forms::TComboBox(group, "ExclusionList");
    ExclusionList->setGeometry(8, 110, 144, 22);
    exclusionLabel->SetFocusControl(ExclusionList);
    ExclusionList->OnEnter = [this](forms::TObject *) { ShowChart(false); };
    DecayChart = new QLabel(p);
    DecayChart->setObjectName("DecayChart");
    DecayChart->setGeometry(176, 8, 240, 180);
    ExclusionChart = new QLabel(p);
    ExclusionChart->setObjectName("ExclusionChart");
    ExclusionChart->setGeometry(176, 8, 240, 180);
    ExclusionChart->hide();
    CurvesClose = PageButton(p, "CurvesClose", "&Close", 340);
    CurvesClose->OnClick = Guarded(&TModellingWizard::CurvesCloseClick);
}

void TModellingWizard::ShowChart(bool decay) {
    // The charts' labels are not translated: none is shown to a double-byte language.
    bool shown = !forms::ActiveDictionary().IsFarEast();
    DecayChart->setVisible(shown && decay);
    ExclusionChart->setVisible(shown && !decay);
}

void TModellingWizard::SettingsClick(forms::TObject *) {
    GoTo(CurvesPage);
    DecayList->setFocus();
    ShowChart(true);
}

void TModellingWizard::CurvesCloseClick(forms::TObject *) {
    GoTo(LocationPage);
    DoubleEdit1->setFocus();
}

} // namespace ovdesk
