#include "ovforms/layout_check.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QTextDocument>

#include "ovforms/controls.h"

namespace forms {

namespace {

QString Named(const QWidget &w) {
    return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className())
                                    : w.objectName();
}

// Controls whose children are parts of the one control, placed by Qt itself.
bool SingleControl(const QWidget &w) {
    return qobject_cast<const QAbstractButton *>(&w) ||
           qobject_cast<const QAbstractSpinBox *>(&w) || qobject_cast<const QComboBox *>(&w) ||
           qobject_cast<const QAbstractScrollArea *>(&w) || qobject_cast<const QLineEdit *>(&w) ||
           qobject_cast<const QLabel *>(&w) || w.inherits("forms::TPanel");
}

void Walk(QWidget &parent, QStringList *faults);

// A button's caption as shown: a single "&" marks the accelerator, "&&" is one "&".
QString ButtonText(const QString &caption) {
    QString text = caption;
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The widest line of a text in a font.
int TextWidth(const QFontMetrics &metrics, const QString &text) {
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// What the text needs beside what it has, so that the fault says how much to widen.
void Cut(const QWidget &parent, const QWidget &control, const QString &text, QSize needs, QSize has,
         QStringList *faults) {
    faults->append(QStringLiteral("%1: %2 cuts \"%3\" (needs %4 x %5, has %6 x %7)")
                       .arg(Named(parent), Named(control), text)
                       .arg(needs.width())
                       .arg(needs.height())
                       .arg(has.width())
                       .arg(has.height()));
}

// A control whose caption or value does not fit the room it has, in its own font.
void CutTextFaults(const QWidget &parent, QWidget &w, QStringList *faults) {
    const QFontMetrics metrics = w.fontMetrics();
    if (auto *panel = qobject_cast<TPanel *>(&w)) {
        const QString text = panel->Text();
        const QSize room = panel->contentsRect().size();
        if (!text.isEmpty() && TextWidth(metrics, text) > room.width())
            Cut(parent, w, text, {TextWidth(metrics, text), metrics.height()}, room, faults);
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(&w)) {
        const QString text = ShownText(*label);
        if (text.isEmpty() || !label->pixmap().isNull())
            return;
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        const QSize needs = label->wordWrap()
                                ? QSize(room.width(), label->heightForWidth(label->width()))
                                : QSize(TextWidth(metrics, text), metrics.height());
        const bool cut =
            label->wordWrap() ? needs.height() > label->height() : needs.width() > room.width();
        if (cut)
            Cut(parent, w, text, needs, room.size(), faults);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(&w)) {
        // The room is where the style draws the caption: beside the indicator of a check box
        // or radio button, inside the frame of a push button.
        QStyle::SubElement contents;
        if (qobject_cast<QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QPushButton *>(button))
            contents = QStyle::SE_PushButtonContents;
        else
            return;
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QSize room = button->style()->subElementRect(contents, &option, button).size();
        if (!button->icon().isNull())
            room.rwidth() -= button->iconSize().width() + 4;
        const QString text = ButtonText(button->text());
        const QSize needs(TextWidth(metrics, text), metrics.height());
        if (needs.width() > room.width() || needs.height() > room.height())
            Cut(parent, w, text, needs, room, faults);
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(&w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const int room =
            combo->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                .width();
        // Every choice may be the one shown; a file path is the user's data, whose length no
        // form can know.
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).startsWith(QLatin1Char('/')))
                continue;
            const int needs = metrics.horizontalAdvance(combo->itemText(i));
            if (needs > room)
                Cut(parent, w, combo->itemText(i), {needs, metrics.height()},
                    {room, combo->height()}, faults);
        }
        return;
    }
    if (auto *group = qobject_cast<QGroupBox *>(&w)) {
        // The title stands in the frame's top edge, a little in from either side.
        const QString title = ButtonText(group->title());
        if (!title.isEmpty() && TextWidth(metrics, title) + 16 > group->width())
            Cut(parent, w, title, {TextWidth(metrics, title) + 16, metrics.height()}, group->size(),
                faults);
    }
}

// A stack lays out only the page it shows: each page is shown in turn, as a user would see
// it, and the page shown before is shown again.
void WalkPages(QStackedWidget &stack, QStringList *faults) {
    QWidget *shown = stack.currentWidget();
    for (int i = 0; i < stack.count(); ++i) {
        QWidget *page = stack.widget(i);
        stack.setCurrentWidget(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!stack.rect().contains(page->geometry()))
            faults->append(QStringLiteral("%1: %2 leaves it").arg(Named(stack), Named(*page)));
        Walk(*page, faults);
    }
    if (shown)
        stack.setCurrentWidget(shown);
}

void Walk(QWidget &parent, QStringList *faults) {
    if (auto *stack = qobject_cast<QStackedWidget *>(&parent)) {
        WalkPages(*stack, faults);
        return;
    }
    QList<QWidget *> shown;
    for (QObject *object : parent.children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        shown << child;
    }
    const QRect inside = parent.rect();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget &a = *shown[i];
        if (!inside.contains(a.geometry()))
            faults->append(QStringLiteral("%1: %2 leaves it").arg(Named(parent), Named(a)));
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (a.geometry().intersects(shown[j]->geometry()))
                faults->append(QStringLiteral("%1: %2 overlaps %3")
                                   .arg(Named(parent), Named(a), Named(*shown[j])));
        CutTextFaults(parent, a, faults);
        if (!SingleControl(a))
            Walk(a, faults);
    }
}

} // namespace

OVFORMS_API QStringList LayoutFaults(QWidget &form) {
    QStringList faults;
    Walk(form, &faults);
    return faults;
}

OVFORMS_API QString ShownText(const QLabel &label) {
    if (label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()))) {
        QTextDocument document;
        document.setHtml(label.text());
        return document.toPlainText();
    }
    if (!label.buddy())
        return label.text();
    // Qt's own reading of a mnemonic: "&&" is one "&", a single mark is dropped.
    QString text = label.text();
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace forms
