// The "Colours" page: the viewing style and the five colours of the graph.
#include "bv_graph.h"
#include "graph_pages.h"

namespace ovdesk {

void TfrmDlgPages::BuildColoursPage() {
    QWidget *page = ColoursSheet;
    rgViewStyle = new forms::TRadioGroup(page, "rgViewStyle", "View style");
    rgViewStyle->setGeometry(8, 8, 194, 100);
    rgViewStyle->SetItems({"Colou&r", "&Monochrome", "Monochrome + &Symbols"});
    rgGraphColors = new forms::TRadioGroup(page, "rgGraphColors", "Graph colours");
    rgGraphColors->setGeometry(208, 8, 172, 150);
    rgGraphColors->SetItems({"Desk &Foreground", "Desk &Background", "S&hadow Colour",
                             "Graph F&oreground", "Graph B&ackground"});
    // Item 3 is the graph foreground, which is also what GraphColour returns for an index it
    // doesn't list.
    rgGraphColors->SetItemIndex(3);
    pnlColor = new TColourPanel(page, "pnlColor");
    pnlColor->setGeometry(208, 170, 172, 40);
    rgViewStyle->OnClick = Bind(&TfrmDlgPages::rgViewStyleClick);
    rgGraphColors->OnClick = Bind(&TfrmDlgPages::rgGraphColorsClick);
    pnlColor->OnClick = Bind(&TfrmDlgPages::pnlColorClick);
}

// The item is the index in rgGraphColors, so the cases follow the order of its captions. Item 3
// and "nothing chosen" both reach the default.
QColor TfrmDlgPages::GraphColour(int item) const {
    switch (item) {
    case 0: return graph_->TextColor;
    case 1: return graph_->DeskColor;
    case 2: return graph_->ShadowColor;
    case 4: return graph_->GraphBackColor;
    default: return graph_->GraphForeColor;
    }
}

// Has to keep the same numbering as GraphColour, or the panel would show one colour and change
// another.
void TfrmDlgPages::SetGraphColour(int item, const QColor &colour) {
    switch (item) {
    case 0: graph_->TextColor = colour; break;
    case 1: graph_->DeskColor = colour; break;
    case 2: graph_->ShadowColor = colour; break;
    case 4: graph_->GraphBackColor = colour; break;
    default: graph_->GraphForeColor = colour; break;
    }
}

// The caller's colour is the starting choice and is overwritten only on acceptance. The custom
// colours are loaded before the dialog opens and stored only after it is accepted, so cancelling
// keeps none of their edits.
bool TfrmDlgPages::ChooseColour(QColor *colour) {
    ColorDialog1->CustomColors.clear();
    forms::LoadCustomColours(*ColorDialog1);
    ColorDialog1->Color = forms::FromQColor(*colour);
    if (!ColorDialog1->Execute())
        return false;
    forms::StoreCustomColours(*ColorDialog1);
    *colour = forms::ToQColor(ColorDialog1->Color);
    return true;
}

void TfrmDlgPages::rgViewStyleClick(forms::TObject *) {
    if (filling_)
        return;
    const int style = rgViewStyle->ItemIndex();
    if (style == 0) {
        // Returning to colour starts again at the graph foreground, with the panel showing that
        // same colour.
        rgGraphColors->SetItemIndex(3);
        pnlColor->SetColor(graph_->GraphForeColor);
        graph_->SetViewingStyle(forms::vsColor);
    } else {
        graph_->SetViewingStyle(style == 1 ? forms::vsMonochrome : forms::vsMonochromeSymbols);
        pnlColor->SetColor(Qt::white);
    }
    // The colours can be edited only in the colour style; in the monochrome styles the panel is
    // white and doesn't react.
    rgGraphColors->setEnabled(style == 0);
    pnlColor->setEnabled(style == 0);
    graph_->Refresh();
}

// Only reads from the graph, so it needs no filling_ check.
void TfrmDlgPages::rgGraphColorsClick(forms::TObject *) {
    pnlColor->SetColor(GraphColour(rgGraphColors->ItemIndex()));
}

void TfrmDlgPages::pnlColorClick(forms::TObject *) {
    // Starts from the graph's own colour, not from what the panel shows.
    QColor colour = GraphColour(rgGraphColors->ItemIndex());
    if (!ChooseColour(&colour))
        return;
    pnlColor->SetColor(colour);
    SetGraphColour(rgGraphColors->ItemIndex(), colour);
    graph_->Refresh();
}

} // namespace ovdesk
