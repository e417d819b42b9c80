// A sample form driven headless through the modal driver, as the dialogs of the system will
// be: controls set by name, buttons pressed, message boxes answered, modal results read.
#include "ovforms/application.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/modal_driver.h"

#include "ovwin/message_box.h"
#include "ovwin/threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <pthread.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using forms::ModalDriver;

class TSampleForm : public forms::TForm {
public:
    explicit TSampleForm(QWidget *owner = nullptr) : TForm(owner, QStringLiteral("SampleForm")) {
        SetCaption(QStringLiteral("Sample"));
        resize(300, 200);
        DoubleEdit1 = new forms::TDoubleEdit(this, QStringLiteral("DoubleEdit1"));
        DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
        DoubleEdit1->SetMinValue(0.0);
        DoubleEdit1->OnMinVoid = Bind(&TSampleForm::DoubleEdit1MinVoid);
        ListBox1 = new forms::TListBox(this, QStringLiteral("ListBox1"));
        ListBox1->AddItem(QStringLiteral("Alpha"));
        ListBox1->AddItem(QStringLiteral("Beta"));
        ListBox1->move(0, 40);
        Button1 = new forms::TButton(this, QStringLiteral("Button1"), QStringLiteral("OK"));
        Button1->ModalResult = forms::mrOk;
        Button1->SetDefault(true);
        Button1->OnClick = Bind(&TSampleForm::Button1Click);
        Button1->move(0, 160);
        Button2 = new forms::TButton(this, QStringLiteral("Button2"), QStringLiteral("Cancel"));
        Button2->ModalResult = forms::mrCancel;
        Button2->SetCancel(true);
        Button2->move(100, 160);
    }

    forms::TDoubleEdit *DoubleEdit1;
    forms::TListBox *ListBox1;
    forms::TButton *Button1;
    forms::TButton *Button2;
    QString chosen;
    int shows = 0, hides = 0;
    bool refuseClose = false;

protected:
    void FormShow() override { ++shows; }
    void FormHide() override { ++hides; }
    void FormCloseQuery(bool &canClose) override { canClose = !refuseClose; }

private:
    void Button1Click(forms::TObject *) {
        if (ListBox1->ItemIndex() < 0) {
            win::MessageBox(this, "Please select a column", "Sample",
                            win::MB_OK | win::MB_ICONINFORMATION);
            SetModalResult(forms::mrNone);
            return;
        }
        chosen = ListBox1->Item(ListBox1->ItemIndex());
    }
    void DoubleEdit1MinVoid(forms::TObject *) {
        win::MessageBox(this, "Value must be greater than 0", "Sample", win::MB_OK);
    }
};

class ModalDriverTest : public testing::Test {
protected:
    void SetUp() override {
        driver.SetMode(ModalDriver::Mode::Scripted);
        driver.ClearSteps();
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override {
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
    }
    ModalDriver &driver = ModalDriver::Instance();
};

TEST_F(ModalDriverTest, FillsTheFormAnswersItsMessageAndReadsTheResult) {
    TSampleForm form;
    driver.Set("DoubleEdit1", "12.5");
    driver.Click("Button1"); // no item yet: the form says so and stays open
    driver.Answer(win::IDOK, "Please select");
    driver.Set("ListBox1", "Beta");
    driver.Click("Button1");
    EXPECT_EQ(form.ShowModal(), forms::mrOk);
    EXPECT_DOUBLE_EQ(form.DoubleEdit1->Value(), 12.5);
    EXPECT_EQ(form.DoubleEdit1->text(), "12.5000");
    EXPECT_EQ(form.chosen, "Beta");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.shows, 1);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
    EXPECT_TRUE(driver.Log().contains("message: Sample: Please select a column"));
}

TEST_F(ModalDriverTest, RefusedValueKeepsThePreviousOneAndReportsIt) {
    TSampleForm form;
    driver.Set("DoubleEdit1", "3");
    driver.Set("DoubleEdit1", "-0"); // at the minimum: refused with the form's message
    driver.Answer(win::IDOK, "greater than 0");
    driver.Click("Button2");
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_DOUBLE_EQ(form.DoubleEdit1->Value(), 3.0);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST_F(ModalDriverTest, TypedTextIsCheckedWhenTheFocusMoves) {
    TSampleForm form;
    driver.Type("DoubleEdit1", "4");
    driver.Type("DoubleEdit1", "0"); // the box now reads "40"
    driver.Click("Button2");         // leaving the box checks 40: accepted
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_EQ(form.DoubleEdit1->text(), "40.0000");

    form.DoubleEdit1->SetValue(1.0);
    driver.Type("DoubleEdit1", "0");
    driver.Click("Button2"); // leaving: 0 is refused, the form says so and the click is lost
    driver.Answer(win::IDOK, "greater than 0");
    driver.Click("Button2");
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_EQ(form.DoubleEdit1->text(), "1.0000");
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST_F(ModalDriverTest, HidingAModalFormEndsItsLoop) {
    TSampleForm form;
    driver.Run([](forms::TForm &f) { f.Hide(); });
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_EQ(form.hides, 1);
    EXPECT_FALSE(form.Modal());
    // The form can be shown modally again afterwards.
    driver.Click("Button1");
    driver.Answer(win::IDOK);
    driver.Click("Button2");
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST_F(ModalDriverTest, CloseQueryCanKeepTheFormOpen) {
    TSampleForm form;
    form.refuseClose = true;
    driver.Set("ListBox1", "Alpha");
    driver.Click("Button1"); // refused by FormCloseQuery: ModalResult goes back to mrNone
    driver.Run([&](forms::TForm &f) {
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.ModalResult(), forms::mrNone);
        form.refuseClose = false;
    });
    driver.CloseForm(); // the close box: mrCancel
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST_F(ModalDriverTest, NestedModalFormsTakeTheStepsInOrder) {
    TSampleForm outer;
    TSampleForm inner(&outer);
    int innerResult = -1;
    outer.Button2->OnClick = [&](forms::TObject *) { innerResult = inner.ShowModal(); };
    outer.Button2->ModalResult = forms::mrNone;
    driver.Click("Button2");         // outer opens inner
    driver.Set("ListBox1", "Alpha"); // inner
    driver.Click("Button1");         // inner closes with OK
    driver.Click("Button2");         // outer again: opens inner once more
    driver.Click("Button2");         // inner's Cancel... which opens nothing on inner
    driver.CloseForm();              // outer
    EXPECT_EQ(outer.ShowModal(), forms::mrCancel);
    EXPECT_EQ(inner.chosen, "Alpha");
    EXPECT_EQ(innerResult, forms::mrCancel);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

// A failure thrown from a handler is shown and the form goes on taking the user's input, also
// a form opened modally from another's handler; a handler called from a handler sees it.
TEST_F(ModalDriverTest, AFailingHandlerIsShownAndTheFormStaysUsable) {
    TSampleForm outer;
    TSampleForm inner(&outer);
    outer.Button2->ModalResult = forms::mrNone;
    outer.Button2->OnClick = [&](forms::TObject *) { inner.ShowModal(); };
    inner.Button1->ModalResult = forms::mrNone;
    inner.Button1->OnClick = [](forms::TObject *) { throw std::runtime_error("no such table"); };
    bool seenByCaller = false;
    outer.Button1->ModalResult = forms::mrNone;
    outer.Button1->OnClick = [&](forms::TObject *) {
        try {
            inner.Button1->OnClick(inner.Button1);
        } catch (const std::runtime_error &) {
            seenByCaller = true;
        }
    };
    std::vector<std::string> shown;
    forms::TExceptionHandler previous =
        forms::SetExceptionHandler([&](const std::string &reason) { shown.push_back(reason); });
    bool innerOpen = false;
    driver.Click("Button2"); // outer opens inner
    driver.Click("Button1"); // inner's OK fails
    driver.Run([&](forms::TForm &f) { innerOpen = &f == &inner && f.isVisible() && f.Modal(); });
    driver.Click("Button2"); // inner's Cancel still closes it
    driver.Click("Button1"); // outer's OK calls the failing handler itself
    driver.CloseForm();
    EXPECT_EQ(outer.ShowModal(), forms::mrCancel);
    forms::SetExceptionHandler(std::move(previous));
    EXPECT_TRUE(innerOpen);
    EXPECT_TRUE(seenByCaller);
    EXPECT_EQ(shown, std::vector<std::string>{"no such table"});
    EXPECT_TRUE(driver.TakeFailures().isEmpty());

    // Without a handler of its own the program shows the failure in a message box.
    TSampleForm alone;
    alone.Button1->ModalResult = forms::mrNone;
    alone.Button1->OnClick = [](forms::TObject *) { throw std::runtime_error("disk full"); };
    driver.Click("Button1");
    driver.Answer(win::IDOK, "disk full");
    driver.Click("Button2");
    EXPECT_EQ(alone.ShowModal(), forms::mrCancel);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST_F(ModalDriverTest, MistakesAreRecordedInsteadOfHanging) {
    TSampleForm form;
    driver.Click("NoSuchButton");
    driver.Answer(win::IDYES);                    // no message box is open
    EXPECT_EQ(form.ShowModal(), forms::mrCancel); // the queue ran dry: cancelled
    QStringList failures = driver.TakeFailures();
    ASSERT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures[0].contains("no control named NoSuchButton"));
    EXPECT_TRUE(failures[1].contains("answer yes"));
    EXPECT_TRUE(failures[2].contains("no answer for the form \"Sample\""));

    // A message box answered with a button it does not have takes its default.
    driver.Answer(win::IDYES);
    EXPECT_EQ(win::MessageBox(nullptr, "Saved.", "Sample", win::MB_OK), win::IDOK);
    EXPECT_EQ(driver.TakeFailures().size(), 1);
    EXPECT_EQ(win::MessageBox(nullptr, "Overwrite?", "Sample", win::MB_YESNO | win::MB_DEFBUTTON2),
              win::IDNO);
    EXPECT_EQ(driver.TakeFailures().size(), 1);
}

TEST_F(ModalDriverTest, DisabledAndHiddenControlsCannotBeUsed) {
    TSampleForm form;
    form.Button1->setEnabled(false);
    form.ListBox1->hide();
    driver.Click("Button1");
    driver.Set("ListBox1", "Alpha");
    driver.Click("Button2");
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    QStringList failures = driver.TakeFailures();
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains("disabled"));
    EXPECT_TRUE(failures[1].contains("hidden"));
}

TEST_F(ModalDriverTest, ScriptLinesBecomeSteps) {
    TSampleForm form;
    QString error;
    for (const char *line : {"set DoubleEdit1 7.25", "click Button1", "answer ok Please select",
                             "set ListBox1 #0", "click Button1"})
        ASSERT_TRUE(driver.AddScriptLine(line, &error)) << line << ": " << error.toStdString();
    EXPECT_EQ(form.ShowModal(), forms::mrOk);
    EXPECT_EQ(form.chosen, "Alpha");
    EXPECT_DOUBLE_EQ(form.DoubleEdit1->Value(), 7.25);
    EXPECT_FALSE(driver.AddScriptLine("answer maybe", &error));
    EXPECT_FALSE(driver.AddScriptLine("jump Button1", &error));
    EXPECT_FALSE(driver.AddScriptLine("colour 12345", &error));
}

TEST_F(ModalDriverTest, ShowModalOnAVisibleFormIsRefused) {
    TSampleForm form;
    form.Show();
    EXPECT_THROW(form.ShowModal(), forms::EInvalidOperation);
    form.Hide();
}

} // namespace

namespace {

// The loops a program runs: a real event loop that a button, a timer or a hide ends.
TEST(InteractiveLoop, EndsOnTheResultOrWhenHidden) {
    ModalDriver &driver = ModalDriver::Instance();
    driver.SetMode(ModalDriver::Mode::Interactive);
    TSampleForm form;
    form.ListBox1->SetItemIndex(1);
    QTimer::singleShot(0, form.Button1, [&] { form.Button1->click(); });
    EXPECT_EQ(form.ShowModal(), forms::mrOk);
    EXPECT_EQ(form.chosen, "Beta");

    // A handler that keeps the form open leaves the loop running.
    form.refuseClose = true;
    QTimer::singleShot(0, &form, [&] {
        form.Button1->click();
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.isVisible());
            form.Hide(); // as a wizard does while it waits for a map click
        });
    });
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    driver.SetMode(ModalDriver::Mode::Scripted);
}

TEST(WindowHandles, StableWhileTheWindowLives) {
    auto *window = new forms::TForm(nullptr, QStringLiteral("Owner"));
    intptr_t handle = forms::WindowHandle(window);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(forms::WindowHandle(window), handle);
    EXPECT_EQ(forms::WindowFromHandle(handle), window);
    forms::SetApplicationOwner(window);
    {
        // Owned forms are freed with their owner, so this one goes first.
        forms::TForm owned;
        EXPECT_EQ(owned.Owner(), window);
    }
    delete window;
    EXPECT_EQ(forms::WindowFromHandle(handle), nullptr);
    EXPECT_EQ(forms::ApplicationOwner(), nullptr);
    EXPECT_EQ(forms::WindowFromHandle(12345), nullptr);
}

// A custom control that its dialog drives by message numbers.
class MessageWidget : public QWidget, public forms::TMessageTarget {
public:
    intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) override {
        return message == forms::WM_USER + 2 ? wParam + lParam : -1;
    }
};

TEST(WindowMessages, SentMessagesReachAWidgetThatTakesThem) {
    MessageWidget target;
    QWidget plain;
    EXPECT_EQ(forms::SendMessage(forms::WindowHandle(&target), forms::WM_USER + 2, 3, 4), 7);
    EXPECT_EQ(forms::SendMessage(forms::WindowHandle(&target), forms::WM_USER, 3, 4), -1);
    EXPECT_EQ(forms::SendMessage(forms::WindowHandle(&plain), forms::WM_USER + 2, 3, 4), 0);
}

// Holds up the exit of the pool threads that set it, after Qt has let them go, as a loaded
// machine may.
void SlowExit(void *) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The end of a program: Qt's pool threads have left the process once the call returns, not
// only been told to stop.
TEST(ProgramEnd, PooledThreadsHaveLeftTheProcess) {
    static pthread_key_t slowExit;
    static const bool made = pthread_key_create(&slowExit, SlowExit) == 0;
    ASSERT_TRUE(made);
    QSemaphore ran;
    for (int i = 0; i < 4; ++i)
        QThreadPool::globalInstance()->start([&ran] {
            pthread_setspecific(slowExit, &slowExit);
            ran.release();
        });
    ran.acquire(4);
    EXPECT_FALSE(win::ThreadsNamed("Thread (pooled)").empty());
    forms::EndPooledThreads();
    EXPECT_TRUE(win::ThreadsNamed("Thread (pooled)").empty());
    // The pool serves again afterwards.
    QThreadPool::globalInstance()->start([&ran] { ran.release(); });
    EXPECT_TRUE(ran.tryAcquire(1, 10000));
}

} // namespace

namespace {

// A manager that frees its tool window when the window reports that it closed.
class TManager : public forms::TForm {
public:
    TManager() : TForm(nullptr, QStringLiteral("GridManager")) {}
    forms::TForm *tool = nullptr;
    intptr_t MessageReceived(unsigned message, intptr_t, intptr_t) override {
        if (message != 12044)
            return 0;
        delete tool;
        tool = nullptr;
        return 1;
    }
};

class TToolWindow : public forms::TForm {
public:
    TToolWindow(TManager *manager) : TForm(manager, QStringLiteral("CrossSection")) {
        SetBorderStyle(forms::bsSizeToolWin);
    }

protected:
    void FormClose(forms::TCloseAction &) override {
        forms::PostMessage(forms::WindowHandle(Owner()), 12044);
    }
};

TEST(WindowMessages, PostedAfterTheCurrentEventSentAtOnce) {
    TManager manager;
    QPointer<forms::TForm> tool = manager.tool = new TToolWindow(&manager);
    tool->Show();
    tool->Close(); // the message waits until the close has finished
    EXPECT_FALSE(tool.isNull());
    EXPECT_FALSE(tool->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(forms::SendMessage(forms::WindowHandle(&manager), 12044), 1);
    EXPECT_FALSE(forms::PostMessage(0, 12044));
}

} // namespace
