// GridColourToolDialog, "Grid Colour Tool": the colour ramp of one numeric grid in the
// colour-gradient window, its relief shading, colour profiles and the legend generator.
#pragma once

#include "colour_control.h"
#include "edit_state.h"
#include "hue_form.h"
#include "profile_files.h"
#include "registry_profiles.h"

#include "ovforms/controls.h"
#include "ovforms/form.h"

#include <string>
#include <vector>

namespace hue {

// Edits one grid's colours on working copies: the constructor reads an EditState, the handlers
// change the control and the members, and TakeResults writes back. The histogram is the exception,
// being borrowed and not copied.
class GridColourToolDialog : public HueForm {
public:
    GridColourToolDialog(QWidget* owner, const EditState& state, uint32_t histogramTotal);

    // After OK: the stops (as z values) and the settings the dialog gives back.
    void TakeResults(EditState& state) const;

    SColourControl* ColourTool1;
    forms::TCheckBox* Ctl1000;
    forms::TButton *Ctl1005, *Ctl1141, *Ctl1140, *Ctl1021, *Ctl1022;
    forms::TLabel* Ctl1031;
    forms::TComboBox* Ctl1023;
    forms::TButton *Ctl1020, *Ctl1026, *Ctl1015, *Ctl1, *Ctl2, *Ctl1142;
    forms::TGroupBox *GradientFrame, *ProfileFrame, *ReliefFrame;
    forms::TLabel *Ctl1027, *Ctl1029, *HistogramLabel, *Ctl1030;

    const std::vector<ProfileRecord>& Profiles() const { return profiles_; }
    const std::string& ProposedName() const { return proposedName_; }

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void JapaneseLayout();
    intptr_t Send(unsigned message, intptr_t wParam = 0, intptr_t lParam = 0);
    std::vector<ColourGradientEntry> StopsByValue();
    void ReliefClick(forms::TObject*);
    void PropertiesClick(forms::TObject*);
    void FlipClick(forms::TObject*);
    void RevertClick(forms::TObject*);
    void LegendClick(forms::TObject*);
    void HelpClick(forms::TObject*);
    void OkClick(forms::TObject*);
    // The colour profiles (grid_colour_tool_profiles.cpp).
    void SaveClick(forms::TObject*);
    void LoadClick(forms::TObject*);
    void AddClick(forms::TObject*);
    void RemoveClick(forms::TObject*);
    void ProfileChange(forms::TObject*);
    void FillProfileList();
    // Switches the list, its label and the Remove button together; Add stays usable so that a
    // first profile can be made.
    void EnableProfileList(bool on);

    // The result points at bins_ of this dialog and must not outlive it.
    ProfileRange Range() const { return {zMin_, zMax_, zRange_, &bins_}; }

    // Borrowed from the state and may be null; the array must stay alive while the dialog uses it.
    const uint32_t* histogram_;
    HistogramBins bins_;
    uint32_t histogramTotal_;
    // Keep this order: zRange_ is initialised from the two members declared before it.
    float zMin_, zMax_, zRange_;
    std::string gridPath_;
    bool reliefAvailable_, reliefOn_;
    double azimuth_, inclination_;
    uint8_t brightness_, contrast_;
    int32_t modeGiven_, mode_;
    // The incoming gradient until OkClick replaces it with the stops read from the control.
    std::vector<ColourGradientEntry> result_;
    // The name offered by Add: the last profile file saved or loaded, or the last profile chosen;
    // Remove clears it.
    std::string proposedName_;
    // The combo box items store indices into this vector, so entries are blanked and reused but
    // not erased or reordered.
    std::vector<ProfileRecord> profiles_;
    bool profileKeyOpened_ = false;
    bool started_ = false;
};

}  // namespace hue
