// "Point-to-Point Visibility": whether a receiver on a numeric terrain grid can be seen from
// a transmitter, by how much either height could change, the sight line and a results table
// for the host, and the 3-D viewer started looking from one end to the other. Entered by the
// point-to-point map tool (1114, callPointToPoint) and the Grid Manager's "Point-to-Point
// Visi&bility". The modeless dialog lives in Desk().PointToPoint (freed on 12064), its profile
// window "Point-to-Point Solution" in Desk().PointToPointSolution (freed on 12074).
#pragma once
#include <QSplitter>

#include <string>

#include "bv_graph.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TpointToPointSolution : public forms::TForm {
public:
    explicit TpointToPointSolution(QWidget *owner);
    TBvGraph *BvGraph1;
    forms::TListBox *ListBox1;
    QSplitter *Splitter1;
    // The three result lines at the bottom.
    QWidget *Panel1;
    forms::TLabel *Label1, *Label2, *Label3;

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;
};

class TPointtoPoint : public forms::TForm {
public:
    explicit TPointtoPoint(QWidget *owner);

    GridHeader *SelectedGrid() const;
    void UseLine(double x1, double y1, double x2, double y2);

    forms::TComboBox *ComboBox3, *ComboBox1;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2, *DoubleEdit3, *DoubleEdit4, *DoubleEdit5,
        *DoubleEdit6, *DoubleEdit7;
    forms::TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8,
        *Label9, *Label10, *Label11, *Label12;
    forms::TCheckBox *CheckBox1, *CheckBox2;
    forms::TButton *Button3, *Button2, *Button4;

    void Button3Click(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    void Button4Click(forms::TObject *Sender);
    // The interchange file of that kind ("Line" or "PTP") whose .tab does not exist yet,
    // searched from the counter on; the counter keeps the number found.
    std::string FreeName(const char *kind, int *counter) const;
    // Writes the viewer's start workspace into a new file of the temporary folder; "" when
    // none could be made.
    std::string WriteStartWorkspace(GridHeader &grid);

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;
    void FormKeyDown(uint16_t &key, forms::TShiftState shift) override;

private:
    void DoubleEdit7MinVoid(forms::TObject *Sender);
    void DoubleEdit7MaxVoid(forms::TObject *Sender);
    int lineCounter_ = 1, resultsCounter_ = 1;
};

} // namespace ovdesk
