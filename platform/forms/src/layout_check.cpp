#include "ovforms/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextDocument>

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
