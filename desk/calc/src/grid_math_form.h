// The grid calculator: `TGridMath` ("Calculator") combines the numeric grids of the Grid
// Manager and numbers with an arithmetic expression. An expression without a grid is
// evaluated at once and its value shown; one with grids is compiled, translated node by
// node into GridCalcOperation records and handed to bvterra's ovGridCalculator, and the new
// grid is opened and mapped in the host. Its companions: the save dialog `TGridMathDlg`,
// the variable editor `TVarEdit` and the expression list viewer `TMathExpressionViewer`.
//
// Variables: one row per numeric grid of OpenGridList ("Grid1", "Grid2", ...) and the number
// rows the user adds. A grid row keeps its GridHeader, so two grids with one file name are
// each bound by their own row; a number row keeps its value (its text is for display).
#pragma once
#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "bvterra/bvterra.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/list_view.h"
#include "parser.h"

namespace ovdesk {

// The save dialog of a grid result: output table, description, z-unit.
class TGridMathDlg : public forms::TForm {
public:
    TGridMathDlg(QWidget *owner, const std::string &expression);

    forms::TLabel *Label1, *Label2, *Label3, *Label4;
    forms::TEdit *GridFileName;
    forms::TButton *Browse;
    forms::TEdit *GridDesc;
    forms::TComboBox *cmbZUnitType;
    forms::TEdit *eUserType;
    forms::TButton *OKBtn, *CancelBtn;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    void BrowseClick(forms::TObject *Sender);
    void cmbZUnitTypeChange(forms::TObject *Sender);
    void OKBtnClick(forms::TObject *Sender);
    void FollowUnit();
    std::string expression_;
};

// The variable editor: a new number variable, or a row's alias and (number rows) value.
class TVarEdit : public forms::TForm {
public:
    explicit TVarEdit(QWidget *owner);
    // A grid row shows the grid's file name in place of the value.
    void ShowVariable(bool grid, const QString &alias, const QString &gridName, double value);

    forms::TLabel *Label1, *Label2;
    forms::TEdit *Edit3;
    forms::TPanel *Panel1, *Panel2;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TButton *OKBtn, *CancelBtn;

protected:
    void FormShow() override;
};

class TGridMath;

// The entries of an expression file, shown beside the calculator without blocking it.
class TMathExpressionViewer : public forms::TForm {
public:
    TMathExpressionViewer(TGridMath &calculator);
    void SetEntries(const std::vector<std::string> &lines);

    forms::TListView *ListView1;
    forms::TRadioButton *rbtnComplete, *rbtnPart;
    forms::TButton *InsertBtn, *CloseBtn;

private:
    void InsertBtnClick(forms::TObject *Sender);
    TGridMath &calculator_;
};

class TGridMath : public forms::TForm {
public:
    explicit TGridMath(QWidget *owner);
    ~TGridMath() override;

    // Puts text at the cursor (a selection stays), the cursor after it, the edit focused;
    // back moves the cursor that many characters left afterwards.
    void InsertAtCursor(const QString &text, int back = 0);
    // Replaces the whole expression, the cursor at its end.
    void SetWholeExpression(const QString &text);

    TParser *Parser() const { return parser_.get(); }
    TMathExpressionViewer *Viewer() const { return viewer_.data(); }

    forms::TLabel *Label1;
    forms::TEdit *Expression;
    forms::TListView *ListView1;
    forms::TButton *Execute, *ExitMath, *SaveExpression, *LoadExp;
    forms::TButton *NewItem2, *Modify2, *Delete2, *Alias;
    forms::TButton *InvBtn, *ClearBtn, *BracketBtn;
    forms::TButton *SinBtn, *CosBtn, *TanBtn;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;
    std::unique_ptr<forms::TOpenDialog> OpenDialog1;
    // The table's pop-up menu.
    QMenu *PopupMenu1;
    QAction *NewItem1, *Modify1, *Delete1;

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;

private:
    struct Variable {
        bool grid = false;
        GridHeader *header = nullptr; // grid rows
        double value = 0;             // number rows
    };

    void Build();
    forms::TButton *KeyButton(const QString &name, const QString &caption, int x, int y, int w,
                              const QString &hint = {});
    void FillVariables();
    Variable &RowVariable(int row) const;
    QString NumberText(double value) const;
    void UpdateRowButtons();
    bool AliasInUse(const QString &alias) const;
    bool ValidAlias(const QString &alias) const;

    void ExecuteClick(forms::TObject *Sender);
    void ExitMathClick(forms::TObject *Sender);
    void SaveExpressionClick(forms::TObject *Sender);
    void LoadExpClick(forms::TObject *Sender);
    void NewItemClick(forms::TObject *Sender);
    void ModifyClick(forms::TObject *Sender);
    void DeleteClick(forms::TObject *Sender);
    void AliasClick(forms::TObject *Sender);
    void InvBtnClick(forms::TObject *Sender);
    void BracketBtnClick(forms::TObject *Sender);

    // The expression right of its first "=" (all of it without one).
    std::string ExpressionProper() const;
    // Sets the variables and compiles; throws the parser's exceptions.
    void Parse();
    // The grid run after OK; true when the calculator closes.
    bool RunGrid(std::vector<GridCalcOperation> &nodes, const std::string &output,
                 const std::string &description, const std::string &zUnitName, uint8_t zUnitCode);

    std::unique_ptr<TParser> parser_;
    std::vector<std::unique_ptr<Variable>> variables_;
    QPointer<TMathExpressionViewer> viewer_;
    std::string lastExpressionFile_;
    bool changed_ = true;
    bool inverse_ = false;
};

// The Grid Manager's "&Calculator": the calculator made, shown modally and freed.
void OpenGridMath();

// The node codes of ovGridCalculator for a compiled list, or false with the first step that
// has no grid code (MOD, DIV, COTAN, GRIDMATH). Cube and fourth power take their exponent
// from constants (3 and 4) that constants holds.
bool GridCalcNodes(TParser &parser, const std::vector<std::pair<double *, int32_t>> &grids,
                   std::vector<GridCalcOperation> &nodes,
                   std::vector<std::unique_ptr<double>> &constants);

} // namespace ovdesk
