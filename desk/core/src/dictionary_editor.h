// The Dictionary Editor: the classes of a classified grid as a tree of their "/"-separated
// labels under a node for the grid file, regrouped, renamed and recoloured by the user and
// written back on OK; optionally packed afterwards (classes renumbered 1..k).
#pragma once
#include <QMenu>
#include <QString>

#include <cstdint>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/tree_view.h"

namespace ovdesk {

// The record every node carries (its Data).
struct TTreeData {
    int32_t imageIndex = 0; // the node's resting picture: 1 the file, 5 a group, a swatch
    QString text;           // the label part it was built with
    char kind = 'D';        // 'F' the grid file, 'D' a group, 'L' a class
    uint32_t colour = 0;    // 0x00BBGGRR, classes only
    int32_t classIndex = 0; // classes only
};

// The stock pictures of ImageList1; class swatches follow them.
enum DictionaryPicture {
    kSelectedPicture = 0,
    kFilePicture = 1,
    kOpenGroupPicture = 3,
    kGroupPicture = 5,
    kStockPictures = 7
};

class Tdic_Form : public forms::TForm {
public:
    explicit Tdic_Form(QWidget *owner);
    ~Tdic_Form() override;

    // 1 when the user confirmed with OK (the labels and colours are written), 2 when the
    // user cancelled or the tree could not be built.
    int32_t EditClassDictionary(GridHeader *grid);
    // The grid rewritten with its classes numbered 1..k in the order of their indices, under
    // its own table again; the original stays displayed and unchanged after any failure
    // (shown). The grid to go on with: the reopened one after a pack (the old record is
    // gone), else the one given; null when the reopened table brought no grid.
    GridHeader *PackClassDictionary(GridHeader *grid);

    forms::TLabel *Label1;
    forms::TTreeView *TreeView1;
    forms::TImageList ImageList1;
    QMenu *PopupMenu1;
    QAction *ExpandAll1, *CollapseAll1, *NewClass1, *RemoveClass1;
    forms::TButton *NewClasse, *RemoveButton, *Button1, *Button_Exit, *SaveButton;
    forms::TCheckBox *CheckBox1;

    // Events.
    void TreeView1Change(forms::TObject *Sender, forms::TTreeNode *node);
    void TreeView1DblClick(forms::TObject *Sender);
    void TreeView1DragOver(forms::TObject *Sender, forms::TObject *Source, int x, int y,
                           bool &accept);
    void TreeView1DragDrop(forms::TObject *Sender, forms::TObject *Source, int x, int y);
    void TreeView1KeyPress(forms::TObject *Sender, QChar &key);
    void NewClasseClick(forms::TObject *Sender);
    void RemoveButtonClick(forms::TObject *Sender);
    void ExpandAll1Click(forms::TObject *Sender);
    void CollapseAll1Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button_ExitClick(forms::TObject *Sender);

    static TTreeData *Record(const forms::TTreeNode *node);

protected:
    void FormShow() override;

private:
    void BuildDictionaryTree(const ClassDictionary &dictionary, const QString &fileName);
    void AddClassPath(const QString &label, forms::TTreeNode *parent, int32_t index,
                      const ClassEntry &entry);
    forms::TTreeNode *NewNode(forms::TTreeNode *parent, const TTreeData &data);
    int32_t AddSwatch(uint32_t colour);
    void FreeTreeData(forms::TTreeNode *node);
    void WriteBack(forms::TTreeNode *node, const QString &parentPath);
    void MoveChildren(forms::TTreeNode *from, forms::TTreeNode *to);
    void Refresh(forms::TTreeNode *node) { TreeView1Change(TreeView1, node); }
    uint32_t ColourOf(int index) const;

    GridHeader *grid_ = nullptr;
    std::vector<uint32_t> snapshot_;
    forms::TTreeNode *previous_ = nullptr;
    bool building_ = false;
};

} // namespace ovdesk
