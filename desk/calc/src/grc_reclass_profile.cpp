// The classified reclass profiles of TGRCReclass: one INI section per new class that owns a
// list of old classes, named with the class's path, holding "Class Color" (0x00BBGGRR as a
// decimal number) and the old classes' paths under "0", "1", ...
#include "grc_reclass_form.h"

#include "desk_state.h"
#include "messages.h"
#include "ovforms/ini_file.h"
#include "result_display.h"

namespace ovdesk {

// Walks the new tree in order and writes a section for each node that owns a list. A list of three
// paths gives "Class Color" and the keys "0", "1" and "2", the numbering LoadProfile relies on.
bool TGRCReclass::SaveProfile(const QString &fileName) {
    forms::TIniFile ini(fileName);
    bool any = false;
    for (forms::TTreeNode *n = TreeView2->GetFirst(); n; n = n->GetNext()) {
        const QStringList *list = AssignedTo(n);
        if (!list)
            continue;
        any = true;
        const QString section = ClassPath(n);
        ini.WriteString(section, "Class Color", QString::number(ClassColour(n)));
        for (int k = 0; k < list->size(); ++k)
            ini.WriteString(section, QString::number(k), list->at(k));
    }
    // Checked before UpdateFile, so an arrangement without lists returns without that call.
    if (!any) {
        ShowInfo("No classes assigned. Save profile cancelled");
        return false;
    }
    if (!ini.UpdateFile()) {
        ShowInfo("Unable to write " + fileName.toStdString());
        return false;
    }
    return true;
}

void TGRCReclass::Button10Click(forms::TObject *) {
    SaveDialog2->Filter = "Reclass Profile (*.pfr)|*.pfr";
    SaveDialog2->FileName = "*.pfr";
    if (SaveDialog2->Execute())
        SaveProfile(SaveDialog2->FileName);
}

// Finds or adds each part of the path below the root, so "Water/Deep" and "Water/Shallow" share
// one "Water" node. The root must exist first.
forms::TTreeNode *TGRCReclass::CreateClassPath(const QString &path, forms::TColor colour) {
    forms::TTreeNode *node = TreeView2->TopItem();
    for (const QString &part : path.split('/')) {
        forms::TTreeNode *child = node->GetFirstChild();
        while (child && child->Text() != part)
            child = child->GetNextSibling();
        if (!child)
            child = TreeView2->AddChild(node, part);
        // Marks every part as a closed group; the last one gets its class swatch after the loop.
        child->SetImageIndex(2);
        node = child;
    }
    node->SetImageIndex(AddSwatch(ImageList2, colour));
    return node;
}

bool TGRCReclass::LoadProfile(const QString &fileName) {
    forms::TIniFile ini(fileName);
    // Keeps pictures 0 to 3 and drops the old swatches, since CreateClassPath adds a new one per
    // section.
    ImageList2.DeleteFrom(4);
    TreeView2->Clear();
    forms::TTreeNode *root = NewRoot("New Grid");
    bool nullClass = false;
    for (const QString &section : ini.Sections()) {
        const auto colour = static_cast<forms::TColor>(ini.ReadInteger(section, "Class Color", 0));
        forms::TTreeNode *node = CreateClassPath(section, colour);
        if (section == kNullClass)
            nullClass = true;
        const QStringList keys = ini.Keys(section);
        if (keys.size() <= 1)
            continue;
        if (!node->Data)
            node->Data = new QStringList;
        // One key is the colour, so four keys mean paths "0" to "2", and 4 - 2 = 2 is the last
        // index. A gap in the numbers reads as empty and is skipped.
        for (int k = 0; k <= keys.size() - 2; ++k) {
            const QString value = ini.ReadString(section, QString::number(k), "");
            if (value.isEmpty())
                continue;
            // A path that the current grid's old tree lacks is left out of the list.
            if (forms::TTreeNode *oldClass = FindOldClass(value)) {
                oldClass->SetStateIndex(1);
                AssignedTo(node)->append(value);
            }
        }
    }
    // A profile without a "NULL Class" section still ends up with that node.
    if (!nullClass)
        AddNullClass();
    TreeView2->FullExpand();
    TreeView2->SetSelected(root);
    return true;
}

void TGRCReclass::Button9Click(forms::TObject *) {
    if (!OpenDialog1->FileName.isEmpty() && OpenDialog1->FileName.contains('/'))
        OpenDialog1->InitialDir = QString::fromStdString(DirectoryPart(OpenDialog1->FileName.toStdString()));
    if (OpenDialog1->Execute())
        LoadProfile(OpenDialog1->FileName);
}

} // namespace ovdesk
