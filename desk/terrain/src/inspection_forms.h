// "Point Inspection", "Line Inspection" and "Region Inspection": grid values at the points,
// statistics along the lines and inside the regions of an open host table, written by the
// spatial library into new columns of the table. Each dialog adds the columns through the
// host, commits and closes the table, lets the library fill it and opens and browses it again.
// The Grid Manager's "&Analysis" commands open them with the tables that can take the results.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

// The name of a new result column of a host table: "_" before a leading digit, cut to 28
// bytes of the host's character set, every character other than a letter (of any script), a
// digit or "_" replaced by "_", then "_<i>" with the smallest i from 1 that no column of the
// table has (letter case aside). Host failures throw HostError.
std::string UniqueColumnName(const std::string &candidate, const std::string &table);

// At most this many grids go to one call: the library counts them in 16 bits.
inline constexpr size_t kMostInspectedGrids = 65535;

class TPointInspectionf : public forms::TForm {
public:
    explicit TPointInspectionf(QWidget *owner);

    forms::TLabel *Label1, *Label2;
    forms::TListBox *ListBox1;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TButton *ButtonOk, *Button2;

protected:
    void FormShow() override;

private:
    void ButtonOkClick(forms::TObject *Sender);
};

// Line and Region Inspection: one table, the statistics checked, the active numeric grids.
class TStatisticsInspection : public forms::TForm {
public:
    forms::TLabel *Label1;
    forms::TListBox *ListBox1;
    forms::TGroupBox *GroupBox1;
    forms::TButton *Button1, *Button2;
    // The statistic boxes in code order (code = position + 1).
    std::vector<forms::TCheckBox *> Boxes;

protected:
    struct Statistic {
        const char *name, *caption, *suffix;
        bool checked;
    };
    TStatisticsInspection(QWidget *owner, const char *name, const char *caption, int helpContext,
                          const char *groupCaption, const std::vector<Statistic> &statistics,
                          int groupWidth);
    void FormShow() override;
    // The number of samples along a line; 0 for regions.
    virtual uint32_t Samples() { return 0; }
    bool lines_ = false;

private:
    const char *englishCaption_;
    std::vector<const char *> suffixes_;
    void Button1Click(forms::TObject *Sender);
    // Adds the columns, lets the library fill them and opens the table again.
    void UpdateTable(const std::string &table, const std::vector<std::string> &suffixes,
                     const std::vector<GridHeader *> &grids, const std::vector<uint16_t> &codes);
    std::string FailureText() const;
};

class TLineInspection : public TStatisticsInspection {
public:
    explicit TLineInspection(QWidget *owner);

    forms::TCheckBox *CheckBoxdMin, *CheckBoxdMax, *CheckBoxdMean, *CheckBoxdRange, *CheckBox1,
        *CheckBox2, *CheckBox3;
    forms::TLabel *Label2;
    forms::TDoubleEdit *DoubleEdit1;

protected:
    void FormShow() override;
    uint32_t Samples() override;
};

class TRegionInspection : public TStatisticsInspection {
public:
    explicit TRegionInspection(QWidget *owner);

    forms::TCheckBox *CheckBoxdMin, *CheckBoxdMax, *CheckBoxdMean, *CheckBoxdMedian,
        *CheckBoxdNumCells, *CheckBoxdRange, *CheckBoxdCoeffOfVar, *CheckBoxdStdDev,
        *CheckBoxdVolume, *CheckBoxdPct, *CheckBox1;
};

} // namespace ovdesk
