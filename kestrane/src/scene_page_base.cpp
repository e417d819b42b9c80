/*
 * Runs the life of a property page and its number fields. AddField makes a field with its range
 * from the page's table, the first activation initialises the dialog, and leaving the page checks
 * the fields, then applies changes to the scene and renews the preview. The initialised_ flag
 * separates the filling of the fields from later edits.
 */
#include "scene_page_base.h"

#include <cstdio>

#include "ks_doc.h"
#include "ovwin/message_box.h"
#include "scene_sheet.h"
#include "viewer_settings.h"

namespace kestrane {

CKsPropertyPageBase::CKsPropertyPageBase(CKsPropertySheetBase &sheet, int dialogId,
                                         const QString &caption)
    : forms::CPropertyPage(QString::number(dialogId), caption), sheet_(sheet),
      dialogId_(dialogId) {}

SceneProperties *CKsPropertyPageBase::Scene() const {
    return sheet_.Scene();
}

ViewerSettings *CKsPropertyPageBase::Settings() const {
    return sheet_.Settings();
}

CKsDoc &CKsPropertyPageBase::Document() const {
    return sheet_.Document();
}

GridLayer *CKsPropertyPageBase::Grid(int index) const {
    return sheet_.Grid(index);
}

void CKsPropertyPageBase::InvalidatePreview() {
    sheet_.InvalidatePreview();
}

int CKsPropertyPageBase::Precision() const {
    const ViewerSettings *settings = Settings();
    return settings && settings->precision >= 0 && settings->precision <= 15 ? settings->precision
                                                                              : 2;
}

// NumberFields is virtual, so this has to be called from the derived page's constructor or later;
// during this base's construction the table would be empty. An id missing from the table keeps the
// control's own range.
CKsNumEditCtrl *CKsPropertyPageBase::AddField(int id) {
    auto *field = new CKsNumEditCtrl(this, QString::number(id), id);
    field->precision = int16_t(Precision());
    for (const NumberField &row : NumberFields())
        if (row.id == id) {
            field->minimum = row.minimum;
            field->maximum = row.maximum;
        }
    field->OnChange = [this, field](forms::TObject *) {
        if (initialised_)
            field->MarkChanged();
    };
    fields_.push_back(field);
    return field;
}

CKsNumEditCtrl *CKsPropertyPageBase::Field(int id) const {
    for (CKsNumEditCtrl *field : fields_)
        if (field->Id() == id)
            return field;
    return nullptr;
}

// Shows its message at once, unlike DataValid, which only reports. An id without a field counts as
// valid.
bool CKsPropertyPageBase::ValidateNumber(int id) {
    CKsNumEditCtrl *field = Field(id);
    if (!field)
        return true;
    field->Check();
    if (field->valid)
        return true;
    if (!field->ReadsAsNumber()) {
        win::MessageBox(&sheet_, "Please enter a number.", "Kestrane", win::MB_ICONWARNING);
    } else {
        char text[1024];
        std::snprintf(text, sizeof text, "Please enter a number between %lf and %lf.",
                      field->minimum, field->maximum);
        win::MessageBox(&sheet_, text, "Kestrane", win::MB_ICONWARNING);
    }
    return false;
}

void CKsPropertyPageBase::ValidateAll() {
    for (const NumberField &row : NumberFields())
        ValidateNumber(row.id);
}

bool CKsPropertyPageBase::DataValid() {
    for (CKsNumEditCtrl *field : fields_) {
        field->Check();
        if (!field->valid)
            return false;
    }
    return true;
}

void CKsPropertyPageBase::FormatAll() {
    for (CKsNumEditCtrl *field : fields_) {
        field->precision = int16_t(Precision());
        field->Format();
    }
}

// Stays silent once Cancel is pressed, as the text is being abandoned; otherwise the focus goes
// back to the field with its text selected.
void CKsPropertyPageBase::OnEditInvalid(int id) {
    if (sheet_.cancelPressed)
        return;
    if (!ValidateNumber(id)) {
        if (CKsNumEditCtrl *field = Field(id)) {
            field->selectAll();
            field->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool CKsPropertyPageBase::OnSetActive() {
    if (!initialised_) {
        OnInitDialog();
        // Set only after OnInitDialog, so texts filled in there do not mark their fields as
        // changed.
        initialised_ = true;
    }
    sheet_.SetHelpContext(kHelpContext);
    UpdateControls();
    OnActivated();
    return forms::CPropertyPage::OnSetActive();
}

bool CKsPropertyPageBase::OnKillActive() {
    if (!initialised_)
        return true;
    // Comes before ApplyToScene, so a value out of range keeps the whole page from being applied.
    // A page never activated has nothing to check and returns true above.
    if (!DataValid())
        return false;
    if (HasChanges()) {
        ApplyToScene();
        InvalidatePreview();
    }
    return forms::CPropertyPage::OnKillActive();
}

} // namespace kestrane
