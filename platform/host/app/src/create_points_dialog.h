// Table > Create Points: the table, its two coordinate columns and the coordinate system of
// the points, chosen from the host's projection file. A text table cannot take points itself:
// the dialog also names the native copy that will.
#pragma once
#include <string>
#include <vector>

#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovhost/host.h"

namespace ovhostapp {

struct PointSource {
    std::string name;                 // the table's name
    std::vector<std::string> columns; // its numeric columns
    std::string copyPath;             // a text table: the proposed native copy; else empty
};

class TCreatePoints : public forms::TForm {
public:
    TCreatePoints(QWidget *owner, std::vector<PointSource> tables,
                  std::vector<ovhost::ProjectionChoice> systems);

    // After OK: the choices, ready for the statements.
    std::string Table() const;
    std::string XColumn() const { return XCombo->Text().toStdString(); }
    std::string YColumn() const { return YCombo->Text().toStdString(); }
    std::string Clause() const;
    std::string CopyPath() const { return CopyEdit->Text().trimmed().toStdString(); }
    bool NeedsCopy() const;

    forms::TComboBox *TableCombo;
    forms::TComboBox *XCombo;
    forms::TComboBox *YCombo;
    forms::TComboBox *CategoryCombo;
    forms::TComboBox *ProjectionCombo;
    forms::TEdit *CopyEdit;
    forms::TButton *OKButton;
    forms::TButton *CancelButton;

private:
    void TableChanged();
    void CategoryChanged();
    const PointSource *Source() const;

    std::vector<PointSource> tables_;
    std::vector<ovhost::ProjectionChoice> systems_;
};

} // namespace ovhostapp
