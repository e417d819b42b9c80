/*
 * Gives dialogs a common route for OK, Cancel and the close box through OnOK and OnCancel, and
 * builds a tabbed sheet of pages on it. Leaving a page by tab, SetActivePage, Apply or OK first
 * asks its OnKillActive, and a refusal stops the action. pages_ and sheets_ run in parallel: the
 * same index gives a page and the tab that holds it.
 */
#include "ovforms/property_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace forms {

CDialog::CDialog(QWidget *owner, const QString &name) : TForm(owner, name) {
    SetBorderStyle(bsDialog);
}

void CDialog::BindOkCancel(TButton *ok, TButton *cancel) {
    if (ok) {
        ok->SetDefault(true);
        ok->OnClick = [this](TObject *) { OnOK(); };
    }
    if (cancel) {
        cancel->SetCancel(true);
        cancel->OnClick = [this](TObject *) { OnCancel(); };
    }
}

void CDialog::FormCloseQuery(bool &canClose) {
    // The close box and Escape are the Cancel command: OnCancel decides whether to end.
    if (!ended_ && ModalResult() == IDCANCEL_RESULT) {
        // The result is cleared first, so an OnCancel that returns without ending the dialog
        // leaves nothing behind that reads as a cancel. The ended_ test above keeps OnCancel from
        // running again for a dialog that has already ended.
        SetModalResult(mrNone);
        OnCancel();
        canClose = ended_ && ModalResult() != mrNone;
    }
}

CPropertyPage::CPropertyPage(const QString &name, const QString &caption) : QWidget(nullptr) {
    setObjectName(name);
    caption_ = caption;
}

CPropertySheet::CPropertySheet(const QString &caption, QWidget *owner, bool withApply,
                               const QString &name)
    : CDialog(owner, name) {
    SetCaption(caption);
    auto *layout = new QVBoxLayout(this);
    pages_control_ = new TPageControl(this, QStringLiteral("PageControl"));
    layout->addWidget(pages_control_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new TButton(this, QStringLiteral("IDOK"), QStringLiteral("OK"));
    cancel_ = new TButton(this, QStringLiteral("IDCANCEL"), QStringLiteral("Cancel"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    if (withApply) {
        apply_ = new TButton(this, QStringLiteral("ID_APPLY_NOW"), QStringLiteral("&Apply"));
        // Apply asks the active page alone, then applies modified pages in the order they were
        // added. A refusal ends the loop, but pages applied before it stay applied.
        apply_->OnClick = [this](TObject *) {
            CPropertyPage *page = GetActivePage();
            if (page && page->OnKillActive()) {
                for (CPropertyPage *p : pages_) {
                    if (p->Modified() && !p->OnApply())
                        break;
                }
            }
        };
        buttons->addWidget(apply_);
    }
    layout->addLayout(buttons);
    BindOkCancel(ok_, cancel_);
    pages_control_->OnChanging = [this](TObject *, bool &allow) {
        CPropertyPage *page = GetActivePage();
        allow = !page || page->OnKillActive();
    };
    pages_control_->OnChange = [this](TObject *) {
        if (CPropertyPage *page = GetActivePage())
            page->OnSetActive();
    };
}

void CPropertySheet::AddPage(CPropertyPage *page) {
    page->sheet_ = this;
    auto *sheet = new TTabSheet(pages_control_, page->objectName() + QStringLiteral("Sheet"),
                                page->Caption());
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(4, 4, 4, 4);
    // The layout reparents the page to the tab, which owns it from here on and deletes it with
    // itself.
    layout->addWidget(page);
    // Both vectors must grow before SetActivePage below, so that a lookup by active tab already
    // finds this page.
    pages_.push_back(page);
    sheets_.push_back(sheet);
    if (pages_.size() == 1)
        pages_control_->SetActivePage(sheet);
}

CPropertyPage *CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[size_t(index)] : nullptr;
}

int CPropertySheet::GetActiveIndex() const {
    TTabSheet *active = pages_control_->ActivePage();
    for (size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i] == active)
            return int(i);
    }
    return -1;
}

// False can also mean that the new page's OnSetActive refused, and by then the tab has changed.
// Choosing the current page again skips OnKillActive but still calls OnSetActive.
bool CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return false;
    CPropertyPage *current = GetActivePage();
    if (current && current != pages_[size_t(index)] && !current->OnKillActive())
        return false;
    pages_control_->SetActivePage(sheets_[size_t(index)]);
    return pages_[size_t(index)]->OnSetActive();
}

void CPropertySheet::OnInitDialog() {
    if (CPropertyPage *page = GetActivePage())
        page->OnSetActive();
}

void CPropertySheet::OnOK() {
    CPropertyPage *page = GetActivePage();
    if (page && !page->OnKillActive())
        return;
    // Every page gets OnOK, whether modified or not, before the dialog ends.
    for (CPropertyPage *p : pages_)
        p->OnOK();
    EndDialog(IDOK_RESULT);
}

void CPropertySheet::OnCancel() {
    for (CPropertyPage *p : pages_)
        p->OnCancel();
    EndDialog(IDCANCEL_RESULT);
}

} // namespace forms
