/*
 * Gives a slider and a pair of up/down arrow buttons their callbacks and lets text commands drive
 * them. The slider reports moves by the user or a script through OnScroll but stays silent when
 * the program sets its position. The arrows, the Up and Down keys of the buddy edit and scripted
 * steps all pass through Step, which reads the current number, asks OnDeltaPos and then stores the
 * clamped result. The script commands return false with a message through Fail when their text is
 * unusable.
 */
#include "ovforms/track_bar.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {
bool Fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}
} // namespace

TTrackBar::TTrackBar(QWidget *parent, const QString &name) : QSlider(Qt::Horizontal, parent) {
    setObjectName(name);
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!programChange_ && OnScroll)
            OnScroll(this);
    });
}

// setValue emits valueChanged before it returns, so the flag needs to be up just for this call to
// keep OnScroll quiet.
void TTrackBar::SetPosition(int position) {
    programChange_ = true;
    setValue(position);
    programChange_ = false;
}

bool TTrackBar::ScriptSet(const QString &value, QString *error) {
    bool ok = false;
    int position = value.toInt(&ok);
    if (!ok)
        return Fail(error, QStringLiteral("not a position: %1").arg(value));
    if (position < minimum() || position > maximum())
        return Fail(error, QStringLiteral("%1 is outside %2 to %3")
                               .arg(position)
                               .arg(minimum())
                               .arg(maximum()));
    // Compared before setValue, because an unchanged value emits no valueChanged and OnScroll then
    // has to be called by hand.
    const bool moves = position != QSlider::value();
    setValue(position);
    // The same position again is still a move the user made.
    if (!moves && OnScroll)
        OnScroll(this);
    return true;
}

TUpDown::TUpDown(QWidget *parent, const QString &name) : QWidget(parent) {
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {up_, down_}) {
        // The arrows take no focus, so the caret stays in the buddy edit while they are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Limits given in reverse are swapped, and the stored position is pulled into the new range.
void TUpDown::SetRange(int minimum, int maximum) {
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
}

QLineEdit *TUpDown::BuddyEdit() const {
    return qobject_cast<QLineEdit *>(buddy_.data());
}

// A finite number in the buddy wins over position_; other text falls back to position_. Fractions
// are cut toward zero, so "4.7" gives 4.
int TUpDown::Position() const {
    if (QLineEdit *buddy = BuddyEdit()) {
        bool ok = false;
        double number = buddy->text().trimmed().toDouble(&ok);
        // The inner clamp keeps the double within what an int can hold before it is converted.
        if (ok && std::isfinite(number))
            return std::clamp(int(std::trunc(std::clamp(number, -2e9, 2e9))), minimum_, maximum_);
    }
    return position_;
}

void TUpDown::SetPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void TUpDown::SetBuddy(QLineEdit *buddy) {
    if (buddy_)
        buddy_->removeEventFilter(this);
    buddy_ = buddy;
    if (buddy_)
        buddy_->installEventFilter(this);
}

void TUpDown::Step(int delta) {
    if (!isEnabled())
        return;
    int position = Position();
    bool allow = true;
    if (OnDeltaPos)
        OnDeltaPos(this, position, delta, allow);
    if (!allow)
        return;
    position_ = std::clamp(position + delta, minimum_, maximum_);
    if (QLineEdit *buddy = BuddyEdit(); buddyInt_ && buddy)
        buddy->setText(QString::number(position_));
}

// Up and Down are consumed even when Step changes nothing, so they do not reach the edit.
bool TUpDown::eventFilter(QObject *watched, QEvent *event) {
    if (watched == static_cast<QObject *>(buddy_.data()) && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TUpDown::ScriptSet(const QString &value, QString *error) {
    QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString way = words.value(0);
    if (way != QLatin1String("up") && way != QLatin1String("down"))
        return Fail(error, QStringLiteral("not \"up\" or \"down\": %1").arg(value));
    bool ok = true;
    int count = words.size() > 1 ? words[1].toInt(&ok) : 1;
    if (!ok || count < 1)
        return Fail(error, QStringLiteral("not a count: %1").arg(words.value(1)));
    // Steps run one by one, so OnDeltaPos is asked for each; a refused step still counts as
    // success here.
    for (int i = 0; i < count; ++i)
        Step(way == QLatin1String("up") ? +1 : -1);
    return true;
}

} // namespace forms
