// Wizards and property sheets, key preview, help, the tray and gauge, the folder tree and the
// file list bound to it, and dragging inside a list box.
#include "ovforms/controls.h"
#include "ovforms/dictionary.h"
#include "ovforms/help.h"
#include "ovforms/modal_driver.h"
#include "ovforms/property_sheet.h"
#include "ovforms/shell_controls.h"
#include "ovforms/tray_gauge.h"

#include "ovwin/message_box.h"

#include <QDir>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

using forms::ModalDriver;

// The driver is shared by all tests, so its steps, failures and log are emptied first. Steps are
// queued before a form is shown and are carried out while its modal loop runs.
class SheetsTest : public testing::Test {
protected:
    void SetUp() override {
        driver.SetMode(ModalDriver::Mode::Scripted);
        driver.ClearSteps();
        driver.TakeFailures();
        // The help test searches the log for a message, which must not be one left by an earlier
        // test.
        driver.TakeLog();
    }
    void TearDown() override { EXPECT_EQ(driver.Pending(), 0u); }
    ModalDriver &driver = ModalDriver::Instance();
};

// A two-page wizard: pages without tabs, moved by its buttons.
class TWizard : public forms::TForm {
public:
    TWizard() : TForm(nullptr, QStringLiteral("Wizard")) {
        SetCaption(QStringLiteral("Select Interpolation Method"));
        PageControl1 = new forms::TPageControl(this, QStringLiteral("PageControl1"));
        Start =
            new forms::TTabSheet(PageControl1, QStringLiteral("Start"), QStringLiteral("Start"));
        Table =
            new forms::TTabSheet(PageControl1, QStringLiteral("Table"), QStringLiteral("Table"));
        // With both tabs hidden, the Next button is the way from the first page to the second.
        Start->SetTabVisible(false);
        Table->SetTabVisible(false);
        PageControl1->resize(300, 200);
        RadioGroup1 = new forms::TRadioGroup(Start, QStringLiteral("RadioGroup1"),
                                             QStringLiteral("Interpolation method"));
        RadioGroup1->SetItems({QStringLiteral("&Triangulation with smoothing"),
                               QStringLiteral("&Inverse distance weighting")});
        RadioGroup1->SetItemIndex(0);
        Edit1 = new forms::TEdit(Table, QStringLiteral("Edit1"));
        Next = new forms::TButton(this, QStringLiteral("Next"), QStringLiteral("N&ext >>"));
        Next->move(0, 210);
        // Next has no modal result, so it changes the page and the caption while the form stays
        // open.
        Next->OnClick = [this](forms::TObject *) {
            PageControl1->SetActivePage(Table);
            SetCaption(QStringLiteral("Select Table and Column"));
        };
        Finish = new forms::TButton(this, QStringLiteral("Finish"), QStringLiteral("&Finish"));
        // The modal result alone closes the form with mrOk; no click handler is needed.
        Finish->ModalResult = forms::mrOk;
        Finish->move(100, 210);
        // Start has to be in front when the form opens, because the first test step relies on
        // Edit1 being out of reach on the other page.
        PageControl1->SetActivePage(Start);
    }
    forms::TPageControl *PageControl1;
    forms::TTabSheet *Start, *Table;
    forms::TRadioGroup *RadioGroup1;
    forms::TEdit *Edit1;
    forms::TButton *Next, *Finish;
};

TEST_F(SheetsTest, WizardPagesWithoutTabs) {
    TWizard wizard;
    EXPECT_FALSE(wizard.PageControl1->findChild<QTabBar *>()->isVisible());
    // A step that cannot be done is noted as a failure and the driver goes on with the next, so
    // the rest of the wizard still runs.
    driver.Set("Edit1", "on the hidden page"); // not reachable yet
    // The item is named without the "&" that marks its shortcut letter.
    driver.Set("RadioGroup1", "Inverse distance weighting");
    driver.Click("Next");
    driver.Set("Edit1", "Depth");
    driver.Click("Finish");
    EXPECT_EQ(wizard.ShowModal(), forms::mrOk);
    EXPECT_EQ(wizard.RadioGroup1->ItemIndex(), 1);
    // The text is the one set after Next; the attempt on the hidden page left nothing behind.
    EXPECT_EQ(wizard.Edit1->Text(), "Depth");
    EXPECT_EQ(wizard.windowTitle(), "Select Table and Column");
    QStringList failures = driver.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("hidden"));
}

// A page that may be left only when its edit has text, and that counts how often the sheet tells
// it of OK and Cancel.
class TPage : public forms::CPropertyPage {
public:
    TPage(const QString &name, const QString &caption) : CPropertyPage(name, caption) {
        // The edit is named after its page, as in "GeneralEdit", so that steps can tell the two
        // pages' edits apart.
        Edit = new forms::TEdit(this, name + QStringLiteral("Edit"));
    }
    bool OnKillActive() override { return !Edit->Text().isEmpty(); }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    forms::TEdit *Edit;
    int oks = 0, cancels = 0;
};

TEST_F(SheetsTest, PropertySheetPagesAndButtons) {
    forms::CPropertySheet sheet(QStringLiteral("3D Viewer: Scene Properties"), nullptr, false);
    auto *general = new TPage(QStringLiteral("General"), QStringLiteral("General"));
    auto *lighting = new TPage(QStringLiteral("Lighting"), QStringLiteral("Lighting"));
    sheet.AddPage(general);
    sheet.AddPage(lighting);
    EXPECT_EQ(sheet.ApplyButton(), nullptr);
    // A page's refusal is an ordinary outcome and not a driver failure, which is why the failure
    // list is expected to be empty further down.
    driver.Set("PageControl", "Lighting"); // refused: General's edit is empty
    driver.Set("GeneralEdit", "1");
    driver.Set("PageControl", "Lighting");
    // The active page is asked before the sheet closes. As the sheet stays open and no page gets
    // OnOK, both counters end at one and not two.
    driver.Click("IDOK"); // refused by Lighting's page
    driver.Set("LightingEdit", "2");
    driver.Click("IDOK");
    EXPECT_EQ(sheet.DoModal(), forms::mrOk);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    // OK reaches both pages, not only the active one.
    EXPECT_EQ(general->oks, 1);
    EXPECT_EQ(lighting->oks, 1);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());

    // The close box is the Cancel command and reaches every page once.
    driver.CloseForm();
    // The same sheet is run a second time, so the pages and their texts must outlive the first
    // run.
    EXPECT_EQ(sheet.DoModal(), forms::IDCANCEL_RESULT);
    EXPECT_EQ(general->cancels, 1);
    EXPECT_EQ(lighting->cancels, 1);
}

// The form sees each key before the edit does and may change it through the reference: "a" becomes
// "b", a null character swallows "x", and other keys pass unchanged.
class TPreviewForm : public forms::TForm {
public:
    TPreviewForm() : TForm(nullptr, QStringLiteral("Preview")) {
        Edit1 = new forms::TEdit(this, QStringLiteral("Edit1"));
        Close1 = new forms::TButton(this, QStringLiteral("Close1"), QStringLiteral("Close"));
        Close1->ModalResult = forms::mrCancel;
        Close1->move(0, 40);
        // Without this the keys go straight to the edit and FormKeyPress has no effect, as the
        // second half of the test shows.
        SetKeyPreview(true);
    }
    forms::TEdit *Edit1;
    forms::TButton *Close1;

protected:
    void FormKeyPress(QChar &key) override {
        if (key == QLatin1Char('a'))
            key = QLatin1Char('b');
        else if (key == QLatin1Char('x'))
            key = QChar();
    }
};

TEST_F(SheetsTest, KeyPreviewSeesKeysFirst) {
    TPreviewForm form;
    driver.Type("Edit1", "axc");
    // The check is itself a queued step, so it runs after the typing and before the form closes.
    // From "axc" the first key is changed and the second dropped, which leaves "bc".
    driver.Run([&](forms::TForm &) { EXPECT_EQ(form.Edit1->Text(), "bc"); });
    driver.Click("Close1");
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    form.SetKeyPreview(false);
    driver.Type("Edit1", "a"); // replaces the text, as typing into a control tabbed to does
    driver.Click("Close1");
    form.ShowModal();
    EXPECT_EQ(form.Edit1->Text(), "a");
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST_F(SheetsTest, HelpOpensTheTopicOrSaysWhichOne) {
    QTemporaryDir dir;
    forms::SetHelpFile(dir.filePath("ovrelle.chm").toStdString());
    // The message box waits for an answer, so one must be queued before the topic is asked for.
    // The file has been named but not yet created, which is what brings the message up.
    driver.Answer(win::IDOK, "370");
    EXPECT_FALSE(forms::ShowHelpTopic(370));
    EXPECT_TRUE(driver.Log().contains("message: Ovrelle: Help topic 370 is not available."));

    // With the help file, the topic's page is handed to the shell.
    QFile(dir.filePath("ovrelle.chm")).open(QIODevice::WriteOnly);
    // Topic pages are looked for in a folder beside the help file that has its name without the
    // extension.
    QDir(dir.path()).mkdir("ovrelle");
    QFile(dir.filePath("ovrelle/370.html")).open(QIODevice::WriteOnly);
    QString record = dir.filePath("opened.txt");
    QString opener = dir.filePath("opener.sh");
    {
        // The inner block closes the script before it is run. Until then its text may still sit in
        // the file's buffer, and a system may refuse to start a program that is open for writing.
        QFile script(opener);
        script.open(QIODevice::WriteOnly);
        // The script writes the path it is given into the record file, and ">" replaces whatever
        // an earlier call wrote there.
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n").arg(record).toUtf8());
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This variable names the program that opens documents, so the test can see what is handed
    // over without starting a real viewer.
    setenv("OVRELLE_SHELL_OPEN", opener.toLocal8Bit().constData(), 1);
    EXPECT_TRUE(forms::ShowHelpTopic(370));
    EXPECT_TRUE(forms::ShowHelpTopic(100)); // no page of its own: the file itself
    // The script disappears with the temporary folder, so later tests must not be sent to it.
    unsetenv("OVRELLE_SHELL_OPEN");
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // Only the last call is left in the record: topic 100, which fell back to the help file.
    // Trimming removes the line end added by echo.
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).trimmed(), dir.filePath("ovrelle.chm"));
    // The help file is a setting outside the fixture and has to be reset by hand.
    forms::SetHelpFile({});
}

TEST_F(SheetsTest, GaugeKeepsItsRangeAndTheTrayIsAbsentHeadless) {
    forms::TGauge gauge(nullptr, QStringLiteral("Gauge1"));
    // Progress is held within 0 to 100: 150 is cut to 100 and -3 is raised to 0.
    gauge.SetProgress(150);
    EXPECT_EQ(gauge.Progress(), 100);
    gauge.SetProgress(-3);
    EXPECT_EQ(gauge.Progress(), 0);
    forms::TTrayIcon tray;
    EXPECT_FALSE(tray.Present());
    // Hint and state are kept even with no tray to show them, so callers need not test for one
    // first.
    tray.SetHint(QStringLiteral("42%"));
    tray.SetEnabled(true);
    EXPECT_EQ(tray.Hint(), "42%");
    EXPECT_TRUE(tray.Enabled());
}

TEST_F(SheetsTest, FolderTreeAndCombo) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("grids/old");
    forms::TPTShellTree tree(nullptr, QStringLiteral("PTShellTree1"));
    forms::TPTShellCombo combo(nullptr, QStringLiteral("PTShellCombo1"));
    // The link works both ways: the combo shows the folder chosen in the tree, and a choice in the
    // combo moves the tree.
    combo.SetShellTree(&tree);
    QStringList changes;
    tree.OnChange = [&](forms::TObject *) { changes << tree.SelectedPath(); };
    QString grids = QDir(dir.path()).filePath("grids");
    QString old = QDir(grids).filePath("old");
    QString error;
    ASSERT_TRUE(tree.ScriptSet(old, &error)) << error.toStdString();
    EXPECT_EQ(tree.SelectedPath(), old);
    EXPECT_EQ(combo.itemData(combo.currentIndex()).toString(), old);
    combo.UpOneLevel();
    EXPECT_EQ(tree.SelectedPath(), grids);
    // One entry for each move. The combo following the tree must not set it again and so report
    // the same folder twice.
    EXPECT_EQ(changes, (QStringList{old, grids}));
    QString made = tree.CreateNewFolder();
    EXPECT_EQ(made, QDir(grids).filePath("New Folder"));
    EXPECT_TRUE(QDir(made).exists());
    // Selecting the parent again makes sure the second folder is made beside the first, where "New
    // Folder" is already taken and a number is added.
    tree.SetSelectedPath(grids);
    EXPECT_EQ(QDir(tree.CreateNewFolder()).dirName(), "New Folder (2)");
    ASSERT_TRUE(combo.ScriptSet(dir.path(), &error));
    EXPECT_EQ(tree.SelectedPath(), QDir::cleanPath(dir.path()));
    EXPECT_FALSE(tree.ScriptSet(dir.filePath("missing"), &error));
    tree.SelectBase();
    EXPECT_EQ(tree.SelectedPath(), QDir::homePath());
}

TEST_F(SheetsTest, FileListFollowsTheTreeWithItsFilterAndSelection) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("grids");
    const QString grids = QDir(dir.path()).filePath("grids");
    // The names are out of order and mixed in case to test sorting and the filter.
    for (const char *name : {"b.grd", "a.GRD", "notes.txt", "c.grd"})
        QFile(QDir(grids).filePath(name)).open(QIODevice::WriteOnly);
    // A folder whose name fits the filter must still be left out.
    QDir(grids).mkpath("sub.grd");
    // Both are held by pointers so that the tree can be destroyed before the list.
    auto tree = std::make_unique<forms::TPTShellTree>(nullptr, QStringLiteral("PTShellTree1"));
    auto list = std::make_unique<forms::TPTShellList>(nullptr, QStringLiteral("PTShellList1"));
    // The closing semicolon leaves an empty pattern, which must not let every file in: notes.txt
    // stays out.
    list->SetFilter(QStringLiteral("*.grd;"));
    list->SetShellTree(tree.get());
    int clicks = 0;
    list->OnClick = [&](forms::TObject *) { ++clicks; };
    ASSERT_TRUE(tree->ScriptSet(grids, nullptr));
    EXPECT_EQ(list->Folder(), grids);
    ASSERT_EQ(list->count(), 3); // no folder, no other extension; letter case aside
    EXPECT_EQ(list->item(0)->text(), "a.GRD");
    QString error;
    // With single selection the whole request is refused, and no click is reported.
    EXPECT_FALSE(list->ScriptSet(QStringLiteral("a.GRD|b.grd"), &error)) << "one file only";
    EXPECT_EQ(clicks, 0);
    list->SetMultiSelect(true);
    ASSERT_TRUE(list->ScriptSet(QStringLiteral("c.grd|a.GRD"), &error)) << error.toStdString();
    EXPECT_EQ(clicks, 1);
    // The files come back in list order, not in the order they were asked for, and choosing both
    // counted as one click.
    EXPECT_EQ(list->SelectedFiles(), (QStringList{"a.GRD", "c.grd"}));
    EXPECT_FALSE(list->ScriptSet(QStringLiteral("notes.txt"), &error));
    // Another folder refills the list without reporting a click; the tree may go first.
    ASSERT_TRUE(tree->ScriptSet(dir.path(), nullptr));
    // This folder holds nothing but the "grids" folder, so no file is left to list.
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(clicks, 1);
    tree.reset();
    // The list must notice that its tree is gone and report no folder, not follow a dead pointer.
    EXPECT_EQ(list->Folder(), "");
}

TEST_F(SheetsTest, ListBoxDragsAnItemWithTheMouseAndByScript) {
    forms::TListBox list(nullptr, QStringLiteral("ListBox1"));
    list.resize(120, 200);
    for (const char *item : {"start", "a", "b", "c"})
        list.AddItem(QString::fromLatin1(item));
    // The list is shown so that its rows are laid out before the mouse positions are taken from
    // them.
    list.show();
    std::vector<std::pair<int, int>> drops;
    list.CanDrag = [](int index) { return index > 0; };
    list.OnDragDrop = [&](int source, int target) { drops.emplace_back(source, target); };
    auto at = [&](int row) { return list.visualItemRect(list.item(row)).center(); };
    // Sends one mouse event straight to the viewport, where it is handled before the call returns.
    // On release the left button is still the one that caused the event but is no longer held,
    // hence the two different button arguments.
    auto press = [&](QPoint p, QEvent::Type type) {
        QMouseEvent event(type, p, list.viewport()->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &event);
    };
    press(at(1), QEvent::MouseButtonPress);
    press(at(3), QEvent::MouseButtonRelease);
    // Below the last item: past the end.
    press(at(2), QEvent::MouseButtonPress);
    // The point is inside the list, which is 200 high, but under its four rows. The target is then
    // the item count, 4.
    press(QPoint(10, 190), QEvent::MouseButtonRelease);
    // The first item starts no drag; a release outside the client area drops nothing.
    press(at(0), QEvent::MouseButtonPress);
    press(at(2), QEvent::MouseButtonRelease);
    press(at(1), QEvent::MouseButtonPress);
    // At 400 the point lies below the list itself, so this drag ends without a drop.
    press(QPoint(10, 400), QEvent::MouseButtonRelease);
    EXPECT_EQ(drops, (std::vector<std::pair<int, int>>{{1, 3}, {2, 4}}));
    drops.clear();
    QString error;
    // Items can be named by position with "#", counted from 0, and "end" means the place after the
    // last item, here 4.
    ASSERT_TRUE(list.ScriptSet(QStringLiteral("drag:#2>#1"), &error)) << error.toStdString();
    ASSERT_TRUE(list.ScriptSet(QStringLiteral("drag:#3>end"), &error));
    // The step is accepted, yet CanDrag refuses item 0 and no drop is reported. A position that
    // does not exist, such as 7 below, makes the step itself fail.
    ASSERT_TRUE(list.ScriptSet(QStringLiteral("drag:#0>#2"), &error));
    EXPECT_FALSE(list.ScriptSet(QStringLiteral("drag:#7>#1"), &error));
    EXPECT_EQ(drops, (std::vector<std::pair<int, int>>{{2, 1}, {3, 4}}));
    int doubles = 0;
    list.OnDblClick = [&](forms::TObject *) { ++doubles; };
    ASSERT_TRUE(list.ScriptSet(QStringLiteral("dblclick:b"), &error));
    // The double click also chooses its item, so the index is then that of "b", 2.
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(list.ItemIndex(), 2);
}

} // namespace
