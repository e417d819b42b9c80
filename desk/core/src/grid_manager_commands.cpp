// The Grid Manager's menu entries that open other dialogs: by form class name through the
// table of openers, prepared where the entry says so.
#include <QString>

#include <string>
#include <vector>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "map_capture.h"
#include "messages.h"
#include "quick_legend_form.h"

namespace ovdesk {

namespace {

bool Selected(const TGridManager &manager) {
    return manager.CheckNListBox1->ItemIndex() >= 0;
}

bool Listed() {
    return !Desk().OpenGridList.empty();
}

// Strips white space at both ends only; blanks inside a table name stay, as they are part of it.
std::string Trim(const std::string &text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace

// Matches the exact English caption given in BuildMenus, ampersands included. A caption changed in
// one place only falls through all the tests and does nothing. Each branch makes its own check of
// the selection or the list, because UpdateMenuStates enables entries by the kinds of grid listed,
// not by what is selected.
void TGridManager::RunEntry(const QString &caption) {
    bool selected = Selected(*this);
    std::string entry = caption.toStdString();
    if (entry == "&Calculator") {
        OpenDialog("TGridMath");
    } else if (entry == "Grid &Query") {
        if (Listed())
            OpenDialog("TGridSelect");
    } else if (entry == "Point-to-Point Visi&bility") {
        if (selected)
            PointToPointClick();
    } else if (entry == "&Viewshed Analysis") {
        if (selected)
            OpenDialog("ViewshedFromSelection");
    } else if (entry == "Create &Slope && Aspect") {
        if (selected)
            OpenDialog("TSlopeandAspect");
    } else if (entry == "Cr&oss Section") {
        if (selected)
            OpenDialog("CrossSectionFromSelection");
    } else if (entry == "&Point Inspection") {
        if (selected)
            PrepareInspection("TPointInspectionf");
    } else if (entry == "&Line Inspection") {
        // Line and region inspection need only a grid in the list, while point inspection needs a
        // selected one.
        if (Listed())
            PrepareInspection("TLineInspection");
    } else if (entry == "&Region Inspection") {
        if (Listed())
            PrepareInspection("TRegionInspection");
    } else if (entry == "&Alter Meta Data") {
        if (selected)
            AlterMetaDataClick();
    } else if (entry == "&Classified Grid Filter") {
        if (selected)
            OpenDialog("TGridFilter");
    } else if (entry == "&Export") {
        if (selected)
            OpenDialog("TGridExport");
    } else if (entry == "&Grid Legends") {
        if (TquickLegend *legends = Desk().QuickLegend.Get())
            legends->Show();
    } else if (entry == "&Reclass") {
        // The current grid's type picks the dialog: classified grids open TGRCReclass, others
        // Treclass2. The pointer is tested first because its type is read.
        if (selected && Desk().CurrentGrid)
            OpenDialog(Desk().CurrentGrid->gridType == OV_GRID_CLASSIFIED ? "TGRCReclass"
                                                                          : "Treclass2");
    } else if (entry == "Re&project") {
        if (selected)
            OpenDialog("TReproject");
    } else if (entry == "Resi&zer") {
        if (selected)
            OpenDialog("TResizerForm");
    } else if (entry == "&Splicer") {
        if (selected)
            OpenDialog("TGridSplicerForm");
    } else if (entry == "&Trimmer") {
        if (selected)
            TrimClick();
    } else if (entry == "&Run 3D Viewer") {
        if (selected)
            Run3DViewerClick();
    } else if (entry == "&Make 3D Drape File") {
        MakeDrapeClick();
    }
}

// Collects the names of the usable host tables and opens the inspection dialog with them; without
// any, the user gets a message and no dialog.
void TGridManager::PrepareInspection(const char *formClass) {
    // Only the open tables that can take the results: base or linked, mappable, writable.
    std::vector<std::string> tables;
    int32_t count = HostEvalInt("NumTables()");
    // The host numbers its tables from 1 to the count. The number serves only to fetch the name;
    // the remaining questions use the quoted name.
    for (int32_t t = 1; t <= count; ++t) {
        std::string name = Trim(HostEvalText("TableInfo( " + std::to_string(t) + ",1)"));
        std::string quoted = Quote(name);
        std::string type = HostEvalText("TableInfo(" + quoted + ",3)");
        if (type == "2" || type == "3" || type == "4" || type == "5")
            continue;
        // Answers are compared as text, so anything other than exactly T and F drops the table.
        if (HostEvalText("TableInfo(" + quoted + ",5)") != "T" ||
            HostEvalText("TableInfo(" + quoted + ",6)") != "F")
            continue;
        tables.push_back(name);
    }
    if (tables.empty()) {
        ShowInfo(Tr("No valid tables. Please open a table to update!"));
        return;
    }
    // The names live in this function's vector, so the array is valid only until this call
    // returns.
    OpenInspection(formClass, tables.data(), int(tables.size()));
}

// With something selected the line is read from the map, and a non-zero result from that ends the
// command without a dialog. With nothing selected the user is told what to do, then the dialog
// opens, then the host command runs.
void TGridManager::PointToPointClick() {
    if (HostEvalText("SelectionInfo (3)") != "0") {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (GetLineFromMap(1, &x1, &y1, &x2, &y2) != 0)
            return;
        // Stored before the dialog opens, so that code run by the opening already finds the new
        // line.
        PointToPointLine = {x1, y1, x2, y2};
        OpenDialog("TPointtoPoint");
        return;
    }
    ShowInfo(Tr("Please use the Point-to-Point Tool to select a line or to draw a line"));
    OpenDialog("TPointtoPoint");
    HostDo("Run Menu Command ID 1114");
}

// Compares the unit code before and after the dialog. A change from 3 to 5 confirmed with OK shows
// the reminder; a cancelled dialog or an unchanged code shows nothing.
void TGridManager::AlterMetaDataClick() {
    GridHeader *grid = Desk().CurrentGrid;
    // The numeric details are read only under this flag, both here and after the dialog, so a
    // classified grid or one without them is never looked into.
    bool numeric = grid && grid->gridType == OV_GRID_NUMERIC && grid->numericInfo;
    uint8_t before = numeric ? grid->numericInfo->zUnitsCode : 0;
    // The dialog's opener leaves its modal result here.
    MetaDataResult = 0;
    OpenDialog("TChangeMetaData");
    if (MetaDataResult == forms::mrOk && numeric && grid->numericInfo->zUnitsCode != before)
        ShowInfo(Tr("Changing the Z-unit Type has NOT changed the data values!"));
}

} // namespace ovdesk
