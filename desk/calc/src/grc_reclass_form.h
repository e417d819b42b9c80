// The classified reclassification dialog `TGRCReclass` (the Grid Manager's "&Reclass" for a
// classified current grid) and its small name-and-colour dialog `TgrcReclassEdit`. The old
// classes of CurrentGrid are one tree; the new classes, groups and "NULL Class" another, into
// which old classes are dragged. The arrangement is kept in classified reclass profiles
// (".pfr"); OK writes the new classified grid through the grid library and maps it.
//
// Pictures of both trees: 0 the chosen node's, 1 the root, 2 / 3 a closed / open group, from 4
// the classes' swatches (a class's colour is pixel (5, 5) of its swatch). A class node of the
// new tree owns the paths of the old classes assigned to it (a QStringList in its Data).
#pragma once
#include <memory>
#include <string>

#include "bvcells/grid_records.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"
#include "ovforms/tree_view.h"

namespace ovdesk {

class TgrcReclassEdit : public forms::TForm {
public:
    explicit TgrcReclassEdit(QWidget *owner);
    forms::TPanel *Panel2;
    forms::TRadioGroup *RadioGroup1;
    forms::TLabel *Label1, *Label2;
    forms::TEdit *Edit1;
    forms::TBRVBitBtn *BRVBitBtn1;
    forms::TButton *Button1, *Button2;
    // Set by the caller before showing: edit an existing node instead of adding one.
    bool EditMode = false;
    // The colour picked (0x00BBGGRR), black at first.
    forms::TColor Picked = 0;

    void RadioGroup1Click(forms::TObject *Sender);
    void BRVBitBtn1Click(forms::TObject *Sender);

protected:
    void FormShow() override;
};

class TGRCReclass : public forms::TForm {
public:
    explicit TGRCReclass(QWidget *owner);
    ~TGRCReclass() override;

    forms::TLabel *Label1, *Label2, *Label3, *Label7;
    forms::TTreeView *TreeView1, *TreeView2;
    forms::TImageList ImageList1, ImageList2, ImageList3;
    forms::TButton *Button3, *Button1, *Button5, *Button16, *Button13, *Button14, *Button9,
        *Button10, *Button15, *Button11, *Button12;
    forms::TListBox *ListBox1;
    forms::TEdit *Edit7;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1, SaveDialog2;
    std::unique_ptr<forms::TOpenDialog> OpenDialog1;

    static constexpr const char *kNullClass = "NULL Class";

    // The kinds of nodes by their pictures.
    static bool IsRoot(const forms::TTreeNode *node);
    static bool IsGroup(const forms::TTreeNode *node);
    static bool IsClass(const forms::TTreeNode *node);
    static bool IsNullClass(const forms::TTreeNode *node);
    // The texts of the node's ancestors below the root and its own, joined with "/".
    static QString ClassPath(const forms::TTreeNode *node);
    // The class's colour (0x00BBGGRR): pixel (5, 5) of its swatch.
    forms::TColor ClassColour(const forms::TTreeNode *node) const;
    // The old classes assigned to a new class, or null.
    static QStringList *AssignedTo(const forms::TTreeNode *node);
    static bool Assigned(const forms::TTreeNode *oldClass);

    void TreeView2DragDrop(forms::TObject *Sender, forms::TObject *Source, int x, int y);
    void TreeView2Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    void Button5Click(forms::TObject *Sender);
    void Button9Click(forms::TObject *Sender);
    void Button10Click(forms::TObject *Sender);
    void Button11Click(forms::TObject *Sender);
    void Button13Click(forms::TObject *Sender);
    void Button14Click(forms::TObject *Sender);
    void Button16Click(forms::TObject *Sender);
    void TreeView2DblClick(forms::TObject *Sender);

    void UnassignClass(forms::TTreeNode *newClass, const QString &path, bool updateLists);
    forms::TTreeNode *FindOldClass(const QString &path);
    void DeleteNewNode(forms::TTreeNode *node);
    bool VerifyAssignment(bool beforeRun);
    bool LoadProfile(const QString &fileName);
    bool SaveProfile(const QString &fileName);

protected:
    void FormShow() override;

private:
    void Drop(forms::TTreeView *source, forms::TTreeNode *target);
    void Entered(forms::TTreeView *tree);
    void Chosen(forms::TTreeView *tree, forms::TImageList &images, forms::TTreeNode *node);
    forms::TTreeNode *NewRoot(const QString &text);
    void AddNullClass();
    forms::TTreeNode *CreateClassPath(const QString &path, forms::TColor colour);
    int AddSwatch(forms::TImageList &images, forms::TColor colour);
    forms::TTreeNode *WalkOldTree(const QString &path) const;
    // The run's steps after the checks; false when it stopped (the reason shown).
    bool WriteNewGrid(const std::string &output);
};

void OpenGRCReclass();

} // namespace ovdesk
