/*
 * Fills the wizards' table and column lists from the host, with one text query for each property.
 * A caller runs ListPointTables first, then ListPointColumns for the row that is chosen. The
 * second must run again after the choice changes, because it reads the list's current row and
 * nothing is kept between calls.
 */
#include "point_tables.h"

#include <string>

#include "host_bridge.h"
#include "messages.h"
#include "ovforms/controls.h"
#include "result_display.h"

namespace ovdesk {

bool ListPointTables(forms::TListBox &tables, bool mappableOnly) {
    tables.Clear();
    int32_t n = HostEvalInt("numtables()");
    if (n == 0)
        return false;
    // The selection is added before the type and mappable tests below, so mappableOnly does not
    // hold it back.
    if (HostEvalText("SelectionInfo(3)") != "0")
        tables.AddItem("Selection");
    for (int32_t i = 1; i <= n; ++i) {
        std::string type = HostEvalText("Tableinfo (" + std::to_string(i) + ",3)");
        // The empty test has to come first: find of an empty text returns 0, which would let a
        // table without a type through.
        if (type.empty() || std::string("125").find(type) == std::string::npos)
            continue;
        if (mappableOnly && HostEvalText("tableinfo(" + std::to_string(i) + ",5)") != "T")
            continue;
        tables.AddItem(
            QString::fromStdString(HostEvalText("Tableinfo(" + std::to_string(i) + ",1)")));
    }
    if (tables.Count() == 0) {
        ShowInfo(Tr("No Valid Tables"));
        return false;
    }
    tables.SetItemIndex(0);
    return true;
}

bool ListPointColumns(forms::TListBox &tables, forms::TListBox &columns, forms::TComboBox *x,
                      forms::TComboBox *y) {
    columns.Clear();
    for (forms::TComboBox *combo : {x, y})
        if (combo)
            combo->Clear();
    if (tables.ItemIndex() < 0)
        return true;
    std::string table = BareName(tables.Item(tables.ItemIndex()).toStdString());
    int32_t m = HostEvalInt("tableinfo(" + table + ",4)");
    for (int32_t j = 1; j <= m; ++j) {
        // The bracket stays open so that one prefix serves both queries: "columninfo (Roads,Col2"
        // plus ",3)" asks for the type, plus ",1)" for the name.
        std::string column = "columninfo (" + table + ",Col" + std::to_string(j);
        std::string type = HostEvalText(column + ",3)");
        if (type.empty() || std::string("2348").find(type) == std::string::npos)
            continue;
        QString name = QString::fromStdString(HostEvalText(column + ",1)"));
        columns.AddItem(name);
        for (forms::TComboBox *combo : {x, y})
            if (combo)
                combo->AddItem(name);
    }
    if (columns.Count() > 0)
        columns.SetItemIndex(0);
    // Positions count the accepted columns only: with ID, Lon and Lat listed, X takes Lon and Y
    // takes Lat.
    if (x)
        x->SetItemIndex(x->Count() >= 2 ? 1 : 0);
    if (y)
        y->SetItemIndex(y->Count() >= 3 ? 2 : 0);
    return HostEvalText("tableinfo(" + table + ",5)") == "T";
}

QString CutToDescription(QString text) {
    // Measured again after each cut, since a character may take one byte or two.
    while (AnsiNameLength(text.toStdString()) > 31)
        text.chop(1);
    return text;
}

} // namespace ovdesk
