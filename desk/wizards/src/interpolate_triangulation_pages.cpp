// The triangulation pages: Tin_1 makes the triangle file, Tin_2 grids it.
#include "interpolate_wizard_form.h"

#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovfacet/ovfacet.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

// Builds the page whose settings control the triangle file. Tin1NextClick compares the side
// length, the coincident distance, the statistic and the save box with those of the last pass to
// decide whether the file must be made again.
void TInterpolateWizard::BuildTin1Page() {
    forms::TTabSheet *p = Pages[Tin1Page];
    TriSaveCheck = new forms::TCheckBox(p, "TriSaveCheck", "&Save .tri file");
    TriSaveCheck->setGeometry(8, 8, 200, 20);
    TriSaveCheck->OnClick = Guarded(&TInterpolateWizard::TriSaveCheckClick);
    TriFileLabel = new forms::TLabel(p, "TriFileLabel", "TRI &file name:");
    TriFileLabel->setGeometry(8, 35, 90, 16);
    TriFileEdit = new forms::TEdit(p, "TriFileEdit");
    TriFileEdit->setGeometry(100, 32, 230, 22);
    TriFileEdit->SetMaxLength(260);
    TriBrowse = new forms::TButton(p, "TriBrowse", "Bro&wse...");
    TriBrowse->setGeometry(336, 32, 80, 22);
    TriBrowse->OnClick = Guarded(&TInterpolateWizard::TriBrowseClick);
    TriMaxSide = NumberField(p, "TriMaxSide", "&Maximum triangle side length:", 64);
    TriCoincident = NumberField(p, "TriCoincident", "&Coincident point distance:", 92);
    TriStatistic = new forms::TRadioGroup(p, "TriStatistic", "Coincident point aggregation");
    TriStatistic->setGeometry(8, 120, 405, 150);
    // The index of the chosen item goes to ovGetTriangles unchanged as the statistic, so the order
    // here must stay as the engine expects it.
    TriStatistic->SetItems({"M&inimum value", "&Average value", "Ma&ximum value", "Me&dian value",
                            "A&verage of min && max values", "S&um of values"});
    TriStatistic->SetColumns(2);
    TriStatistic->SetItemIndex(1);
    Tin1Back = PageButton(p, "Tin1Back", "<< &Back", 8);
    Tin1Back->OnClick = Guarded(&TInterpolateWizard::BackToTableClick);
    Tin1Extents = PageButton(p, "Tin1Extents", "&Extents...", 100);
    Tin1Extents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    Tin1Next = PageButton(p, "Tin1Next", "&Next >>", 260);
    Tin1Next->OnClick = Guarded(&TInterpolateWizard::Tin1NextClick);
    Tin1Cancel = PageButton(p, "Tin1Cancel", "Cancel", 340);
    Tin1Cancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
    // Greys the file name row to match the check box from the start. It has to follow the creation
    // of the label, edit and button that the handler touches.
    TriSaveCheckClick(nullptr);
}

void TInterpolateWizard::BuildTin2Page() {
    forms::TTabSheet *p = Pages[Tin2Page];
    auto *label = new forms::TLabel(p, "Tin2FileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    Tin2FileEdit = new forms::TEdit(p, "Tin2FileEdit");
    Tin2FileEdit->setGeometry(80, 8, 250, 22);
    Tin2FileEdit->SetMaxLength(260);
    Tin2Browse = new forms::TButton(p, "Tin2Browse", "Bro&wse...");
    Tin2Browse->setGeometry(336, 8, 80, 22);
    Tin2Browse->OnClick = Guarded(&TInterpolateWizard::BrowseClick);
    Tin2CellSize = NumberField(p, "Tin2CellSize", "Cell &size:", 40);
    Tin2CellSize->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        Tin2CellVerify(s, o, n, a);
    };
    Tin2Weight = NumberField(p, "Tin2Weight", "Weight f&actor:", 68);
    Tin2Weight->ForceValue(2);
    Bounds(Tin2Weight, forms::dMinLessThanEqualTo, 1, forms::dMaxMoreThanEqualTo, 100,
           "Weight Factor must be greater than 1", "Weight Factor must be less than 100");
    // The label is found by name, the field's name with "Label" added, so that SolutionClick can
    // grey it together with the field.
    Tin2WeightLabel = p->findChild<forms::TLabel *>("Tin2WeightLabel");
    Tin2Exponent = NumberField(p, "Tin2Exponent", "&Exponent:", 96);
    Tin2Exponent->ForceValue(1);
    Bounds(Tin2Exponent, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, 20,
           "Exponent must be greater than 0", "Exponent must be less than 20");
    Tin2ExponentLabel = p->findChild<forms::TLabel *>("Tin2ExponentLabel");
    FifthOrderButton = new forms::TRadioButton(p, "FifthOrderButton", "&5th order solution");
    FifthOrderButton->setGeometry(8, 128, 160, 22);
    FifthOrderButton->SetChecked(true);
    FifthOrderButton->OnClick = Guarded(&TInterpolateWizard::SolutionClick);
    LinearButton = new forms::TRadioButton(p, "LinearButton", "&Linear solution");
    LinearButton->setGeometry(180, 128, 160, 22);
    LinearButton->OnClick = Guarded(&TInterpolateWizard::SolutionClick);
    MifCheck = new forms::TCheckBox(p, "MifCheck", "Create .&mif from TIN");
    MifCheck->setGeometry(8, 156, 200, 20);
    Tin2Dimensions = SizePanel(p, "Tin2Dimensions", "Dimensions:", 200);
    Tin2FileSize = SizePanel(p, "Tin2FileSize", "File size:", 228);
    Tin2Back = PageButton(p, "Tin2Back", "<< &Back", 8);
    Tin2Back->OnClick = Guarded(&TInterpolateWizard::Tin2BackClick);
    Tin2Extents = PageButton(p, "Tin2Extents", "E&xtents...", 100);
    Tin2Extents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    Tin2Finish = PageButton(p, "Tin2Finish", "&Finish", 260);
    Tin2Finish->OnClick = Guarded(&TInterpolateWizard::Tin2FinishClick);
    Tin2Cancel = PageButton(p, "Tin2Cancel", "Cancel", 340);
    Tin2Cancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

// The file name matters only when the triangle file is to be kept. The background colour is
// changed as well as the enabled state, so that the field looks disabled.
void TInterpolateWizard::TriSaveCheckClick(forms::TObject *) {
    bool on = TriSaveCheck->Checked();
    TriFileLabel->setEnabled(on);
    TriFileEdit->setEnabled(on);
    TriBrowse->setEnabled(on);
    TriFileEdit->SetColor(on ? WindowColour() : ButtonFaceColour());
}

// Borrows the form's shared save dialog for a .tri name and then gives it back its table title and
// filter.
void TInterpolateWizard::TriBrowseClick(forms::TObject *) {
    std::string typed = Str(TriFileEdit->Text());
    std::string dir = DirectoryPart(typed);
    SaveDialog1->Title = "Save .tri File As";
    SaveDialog1->Filter = "TRI Files (*.tri)|*.tri";
    // Starts in the directory of the typed name if that exists, and otherwise in the last
    // directory used.
    SaveDialog1->InitialDir =
        Q(!dir.empty() && win::DirectoryExists(dir) ? dir : Desk().LastDirectory);
    SaveDialog1->FileName = Q(FilePart(typed));
    if (SaveDialog1->Execute()) {
        std::string chosen = Str(SaveDialog1->FileName);
        // The extension is forced whatever was typed, so choosing roads.txt yields roads.tri.
        TriFileEdit->SetText(Q(ChangeFileExt(chosen, ".tri")));
        Desk().LastDirectory = DirectoryPart(chosen);
    }
    // Put back after a cancel too, since the dialog is a member that outlives this handler and
    // would otherwise go on offering .tri files.
    SaveDialog1->Title = "Save Table As";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
}

// Proposes limits from the diagonal of the points. A diagonal of 500 gives a maximum side of 500,
// which leaves no side within the extent too long, and a coincident distance of 0.0005.
void TInterpolateWizard::EnterTin1() {
    double d = PointHeader.Diagonal();
    TriMaxSide->ForceValue(d);
    Bounds(TriMaxSide, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, d,
           "Maximum Triangle Side must be greater than 0",
           WithNumber("Maximum Triangle Side cannot be greater than ", d));
    TriCoincident->ForceValue(d * 0.000001);
    Bounds(TriCoincident, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, d,
           "Coincident Point Distance must be greater than 0",
           WithNumber("Coincident Point Distance cannot be greater than ", d));
    TriStatistic->SetItemIndex(1); // "&Average value"
    TriFileEdit->SetText(Q(ProposedOutput(".tri")));
    GoTo(Tin1Page);
    TriMaxSide->setFocus();
    ReturnPage = 7;
}

// Settles the name of the triangle file, makes the file if it is stale, and then fills in Tin_2.
// The old file is reused only if the flag was clear on entry and neither the settings nor a chosen
// file name has changed. Early returns stay on Tin_1.
void TInterpolateWizard::Tin1NextClick(forms::TObject *) {
    double maxSide = TriMaxSide->Value();
    double coincident = TriCoincident->Value();
    int statistic = TriStatistic->ItemIndex();
    bool save = TriSaveCheck->Checked();
    if (maxSide != lastMaxSide_ || coincident != lastCoincident_ || statistic != lastStatistic_ ||
        save != lastSave_) {
        // Recording the new settings at once does no harm if a later step returns early, because
        // the flag stays set and the next click still makes the file.
        TriangulationStale = true;
        lastMaxSide_ = maxSide, lastCoincident_ = coincident;
        lastStatistic_ = statistic, lastSave_ = save;
    }
    std::string triangles;
    if (save) {
        triangles = Str(TriFileEdit->Text());
        int32_t check = CheckOutputFileName(triangles, "tri");
        // The name goes back into the field before the result is tested, so the field shows the
        // name that was checked even when it is refused.
        TriFileEdit->SetText(Q(triangles));
        if (check != 0)
            return;
        // A new name means that no triangles have been written there yet, even if every other
        // setting is the same.
        if (triangles != TriangleFileName)
            TriangulationStale = true;
    } else {
        // When the file is not to be kept it goes beside the point file, under the same name. The
        // last three characters are replaced, so points.xyz becomes points.tri, which relies on a
        // three-letter extension.
        triangles = PointFileName.substr(0, PointFileName.size() - 3) + "tri";
    }
    TriangleFileName = triangles;
    if (TriangulationStale) {
        EngineLibrary engine("ovfacet.dll");
        auto run = engine.Bind<decltype(&::ovGetTriangles)>("ovGetTriangles");
        if (!run)
            return;
        ShowProgress("Aggregating and Creating TRI file");
        RunLibraryCall([&] {
            return run(PointFileName.c_str(), TriangleFileName.c_str(), maxSide, coincident,
                       statistic, &ovUpdateProgress);
        });
        HideProgress();
        // Counts each call of the engine, including those that are cancelled or fail, because it
        // comes before the result is looked at.
        ++TriangulationsRun;
        if (FinishLibraryCall({TriangleFileName}) != RunResult::Succeeded) {
            // Keeps a missing or partial file from being taken as current on the next click.
            TriangulationStale = true;
            return;
        }
    }
    // Tin_2's proposals use the extent of the points, as no aggregated extent is read back here. A
    // diagonal of 500 proposes a cell of 1 with an upper bound of 250.
    double d = PointHeader.Diagonal();
    Tin2CellSize->ForceValue(d / 500);
    Bounds(Tin2CellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", d / 2));
    ShowSize(GridSizeCheck(PointHeader.Width(), PointHeader.Height(), d / 500), Tin2Dimensions,
             Tin2FileSize);
    // The table is proposed in the directory named in the .tri field, even when that file is not
    // being saved, as EnterTin1 fills the field in either case. The column gives the file name, so
    // Depth becomes Depth.tab.
    Tin2FileEdit->SetText(Q(DirectoryPart(Str(TriFileEdit->Text())) + column_ + ".tab"));
    GoTo(Tin2Page);
    FifthOrderButton->setFocus();
    ReturnPage = 3;
    // A triangle file is made again when Tin_1 is left once more (its options may change on
    // the way); only the table page's Next clears this.
    TriangulationStale = true;
}

// Checks the new cell size against the extent of the points and updates the two size panels of
// Tin_2.
void TInterpolateWizard::Tin2CellVerify(forms::TObject *, double, double newValue, bool &accept) {
    GridSize size = GridSizeCheck(PointHeader.Width(), PointHeader.Height(), newValue);
    VerifiedSize(size, Tin2Dimensions, Tin2FileSize, accept);
}

// Tin_1 belongs to the triangulation method only, so with another method Back goes straight to the
// table page.
void TInterpolateWizard::Tin2BackClick(forms::TObject *) {
    if (InterpolationMethod == Triangulation) {
        GoTo(Tin1Page);
        ReturnPage = 7;
    } else {
        GoTo(TablePage);
    }
}

// Weight and exponent are used by the fifth order solution only. The null test is needed because
// findChild returns null when no label has the name asked for.
void TInterpolateWizard::SolutionClick(forms::TObject *) {
    bool fifth = FifthOrderButton->Checked();
    for (QWidget *w : std::initializer_list<QWidget *>{Tin2Weight, Tin2Exponent, Tin2WeightLabel,
                                                       Tin2ExponentLabel})
        if (w)
            w->setEnabled(fifth);
}

// Grids the triangle file that Tin1NextClick named, with one of two engine functions. Only the
// fifth order one takes weight and exponent. If the function cannot be bound, the wizard ends as
// cancelled.
void TInterpolateWizard::Tin2FinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(Tin2FileEdit, &output))
        return;
    // The .mif file goes beside the table. With a dot fourth from the end the extension is
    // replaced, so depth.tab gives depth.mif. Any other name has it added, so depth gives
    // depth.mif. The length test keeps the index from running below zero on a short name.
    std::string mif = output.size() >= 4 && output[output.size() - 4] == '.'
                          ? output.substr(0, output.size() - 3) + "mif"
                          : output + ".mif";
    // The engine takes this as a number. The .mif name is passed in either case, and this flag
    // says whether the file is wanted.
    int16_t withMif = MifCheck->Checked() ? 1 : 0;
    double cell = Tin2CellSize->Value();
    HourGlass hourGlass;
    EngineLibrary engine("ovfacet.dll");
    if (FifthOrderButton->Checked()) {
        double weight = Tin2Weight->Value();
        double exponent = Tin2Exponent->Value();
        auto run = engine.Bind<decltype(&::ovCellTriAkimaRun)>("ovCellTriAkimaRun");
        if (!run) {
            SetModalResult(forms::mrCancel);
            return;
        }
        ShowProgress("Creating 5th Order TIN Interpolation");
        RunLibraryCall([&] {
            return run(TriangleFileName.c_str(), output.c_str(), cell, weight, exponent, withMif,
                       mif.c_str(), &ovUpdateProgress);
        });
    } else {
        auto run = engine.Bind<decltype(&::ovCellTriLinearRun)>("ovCellTriLinearRun");
        if (!run) {
            SetModalResult(forms::mrCancel);
            return;
        }
        ShowProgress("Creating Linear TIN Interpolation");
        RunLibraryCall([&] {
            return run(TriangleFileName.c_str(), output.c_str(), cell, withMif, mif.c_str(),
                       &ovUpdateProgress);
        });
    }
    // Both solutions end here, and FinishRun is told whether a .mif file was asked for as well as
    // the table.
    FinishRun(output, withMif != 0);
}

} // namespace ovdesk
