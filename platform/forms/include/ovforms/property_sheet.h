// The dialog classes of the MFC-written libraries, over the form base: CDialog with
// DoModal / EndDialog and the OnInitDialog, OnOK and OnCancel steps, and the property sheet
// with its pages. DoModal answers IDOK (1) or IDCANCEL (2), the same numbers as mrOk and
// mrCancel.
#pragma once
#include "ovforms/controls.h"
#include "ovforms/form.h"

#include <vector>

namespace forms {

enum : int { IDOK_RESULT = 1, IDCANCEL_RESULT = 2 };

class OVFORMS_API CDialog : public TForm {
    Q_OBJECT
public:
    explicit CDialog(QWidget *owner = nullptr, const QString &name = {});
    int DoModal() { return ShowModal(); }
    void EndDialog(int result) {
        ended_ = true;
        SetModalResult(result);
    }

    // Wires an OK button (IDOK) and a Cancel button (IDCANCEL) to OnOK and OnCancel.
    void BindOkCancel(TButton *ok, TButton *cancel);

protected:
    // Runs before the dialog is first shown each time; the default does nothing.
    virtual void OnInitDialog() {}
    virtual void OnOK() { EndDialog(IDOK_RESULT); }
    virtual void OnCancel() { EndDialog(IDCANCEL_RESULT); }
    void FormShow() override {
        ended_ = false;
        OnInitDialog();
    }
    void FormCloseQuery(bool &canClose) override;

private:
    bool ended_ = false;
};

class CPropertySheet;

// One page of a property sheet. A page's OnKillActive refuses to be left (the sheet then
// stays on it, also at OK).
class OVFORMS_API CPropertyPage : public QWidget, public Translatable {
    Q_OBJECT
public:
    explicit CPropertyPage(const QString &name, const QString &caption = {});
    QString Caption() const { return caption_; }
    void SetCaption(const QString &english) { caption_ = english; }
    void SetModified(bool modified = true) { modified_ = modified; }
    bool Modified() const { return modified_; }
    CPropertySheet *Sheet() const { return sheet_; }
    void Retranslate() override {}

    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; }
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual bool OnApply() {
        OnOK();
        SetModified(false);
        return true;
    }

private:
    friend class CPropertySheet;
    QString caption_;
    bool modified_ = false;
    CPropertySheet *sheet_ = nullptr;
};

// A modal sheet of pages with tabs, OK (object name "IDOK"), Cancel ("IDCANCEL") and,
// unless it is left out, Apply Now ("ID_APPLY_NOW"). The page control is named
// "PageControl" for the modal driver.
class OVFORMS_API CPropertySheet : public CDialog {
    Q_OBJECT
public:
    CPropertySheet(const QString &caption, QWidget *owner = nullptr, bool withApply = true,
                   const QString &name = {});
    void AddPage(CPropertyPage *page);
    int GetPageCount() const { return int(pages_.size()); }
    CPropertyPage *GetPage(int index) const;
    int GetActiveIndex() const;
    CPropertyPage *GetActivePage() const { return GetPage(GetActiveIndex()); }
    // false when the current page refused to be left or the new one to become active.
    bool SetActivePage(int index);
    TButton *OkButton() const { return ok_; }
    TButton *CancelButton() const { return cancel_; }
    TButton *ApplyButton() const { return apply_; }
    TPageControl *PageControl() const { return pages_control_; }

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnInitDialog() override;

private:
    std::vector<CPropertyPage *> pages_;
    std::vector<TTabSheet *> sheets_;
    TPageControl *pages_control_;
    TButton *ok_, *cancel_, *apply_ = nullptr;
};

} // namespace forms
