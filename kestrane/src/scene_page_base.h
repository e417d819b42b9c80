// The common base of the scene-properties sheet's pages: reaches the scene, the settings,
// the document and the grids through the sheet, checks its number fields and applies its
// values to the scene when it is left.
#pragma once
#include <vector>

#include "ks_controls.h"
#include "ovforms/property_sheet.h"

namespace kestrane {

class CKsDoc;
class CKsPropertySheetBase;
struct GridLayer;
struct SceneProperties;
struct ViewerSettings;

// A row of a page's table of number fields.
struct NumberField {
    int id;
    double minimum, maximum;
};

constexpr double kFloatMax = 3.4028234663852886e+38;

class CKsPropertyPageBase : public forms::CPropertyPage {
public:
    enum : int { kHelpContext = 30020 };
    CKsPropertyPageBase(CKsPropertySheetBase &sheet, int dialogId, const QString &caption);

    int DialogId() const { return dialogId_; }
    bool Initialised() const { return initialised_; }

    virtual void UpdateControls() {}
    virtual void ApplyToScene() {}
    virtual void ReadValues() {}
    virtual bool HasChanges() { return false; }
    virtual std::vector<NumberField> NumberFields() const { return {}; }

    SceneProperties *Scene() const;
    ViewerSettings *Settings() const;
    CKsDoc &Document() const;
    GridLayer *Grid(int index) const;
    CKsPropertySheetBase &ParentSheet() const { return sheet_; }
    void InvalidatePreview();

    // The message box of a text that is no number or out of range; false then.
    bool ValidateNumber(int id);
    void ValidateAll();
    // Every number field holds a number in its range.
    bool DataValid();
    // Every number field shows its value with its precision.
    void FormatAll();
    // The number field of an id, or null.
    CKsNumEditCtrl *Field(int id) const;

    // The page's ends in the sheet's focus cycle.
    virtual QWidget *FirstControl() const { return nullptr; }
    virtual QWidget *LastControl() const { return nullptr; }
    virtual QWidget *LastEnabledControl() const { return LastControl(); }

    // A number field left with a text that is not valid (0x6003).
    void OnEditInvalid(int id);

    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    // The dialog's own initialisation, at the first activation.
    virtual void OnInitDialog() {}
    // What a page does on becoming active after UpdateControls.
    virtual void OnActivated() {}
    // A number field of the page: named by its id, with its range, marking itself changed
    // when its text changes once the page is initialised.
    CKsNumEditCtrl *AddField(int id);
    // The decimals of the settings (2 without settings or outside 0 to 15).
    int Precision() const;

private:
    CKsPropertySheetBase &sheet_;
    int dialogId_;
    bool initialised_ = false;
    std::vector<CKsNumEditCtrl *> fields_;
};

} // namespace kestrane
