/*
 * Edits a colour ramp in one widget: a histogram and a bar with draggable markers beside a list of
 * the same stops. Messages, mouse, keys and list edits all work on stops_, which stays sorted by
 * position, 0 being zMin_ and 1 the top of the range; pixel is a cache for the current width. When
 * stops come, go or move in the order, UpdateBarSpan runs first, then RebuildRows, RebuildPalettes
 * and update, as the later steps read the index range it sets. The histogram has to be set before
 * a gradient is loaded, because its range and bins turn values into positions.
 */
#include "colour_control.h"

#include "display_palette.h"
#include "my_edit_data.h"
#include "owner_drawn_rows.h"

#include "ovforms/application.h"
#include "ovforms/dialogs.h"
#include "ovforms/dictionary.h"

#include "ovwin/registry.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hue {

namespace {

constexpr const char* kSettingsKey = "software\\brivane\\ovrelle";
constexpr const char* kColourPickerKey = "software\\Brivane\\Ovrelle\\Colour Picker";
constexpr const char* kCustomColours = "Custom Colours";
constexpr int kBarLeft = 10;
constexpr int kListWidth = 200;
constexpr int kTitleLength = 40;

// The number of decimals of the stop list: the setting "dec" from 0 to 10, else 2.
int ReadDecimals() {
    // A number stored as a DWORD wins over text. An out-of-range number gives 2 at once, without
    // trying the text form.
    uint32_t number = 0;
    if (win::RegReadDWord(kSettingsKey, "dec", &number))
        return number <= 10 ? int(number) : 2;
    std::string text;
    if (!win::RegReadString(kSettingsKey, "dec", &text))
        return 2;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // No digits at all leaves end at the start of the text. Trailing characters are accepted, so
    // "3x" reads as 3.
    if (end == text.c_str() || value < 0 || value > 10)
        return 2;
    return int(value);
}

// Packs red into the lowest byte, the layout of ColourGradientEntry::colour: 255, 128, 0 becomes
// 0x000080FF.
uint32_t Rgb(int red, int green, int blue) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

QPixmap Swatch(const QColor& colour) {
    QPixmap swatch(20, 20);
    swatch.fill(Qt::white);
    QPainter painter(&swatch);
    // The fill covers pixels 3 to 17 and the outline runs from 2 to 17, so the outline has to be
    // drawn last to cover the fill's right and bottom edge.
    painter.fillRect(3, 3, 15, 15, colour);
    painter.setPen(Qt::black);
    painter.drawRect(2, 2, 15, 15);
    return swatch;
}

}  // namespace

SColourControl::SColourControl(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // The decimals are needed before any row is filled, since Number formats with them.
    decimals_ = ReadDecimals();
    LoadCustomColours();

    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("Ctl3000"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are edited by the list's own edit, placed on a click.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->setHorizontalHeaderLabels({QString(), forms::Translate(QStringLiteral("Value")),
                                      forms::Translate(QStringLiteral("Percentile"))});
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list_->setIconSize(QSize(20, 20));
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            [this] { ListSelectionChanged(); });
    // The cell under the click, also on a row whose stop cannot be chosen.
    connect(list_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // The cell is stored before the message goes out, because the message carries no cell and
        // BeginCellEdit reads it from these two fields.
        clickedRow_ = row;
        clickedColumn_ = column;
        if (column == 1 || column == 2)
            forms::SendMessage(forms::WindowHandle(this), KCM_BEGINCELLEDIT);
    });
    list_->installEventFilter(this);
    edit_ = new SMyEditData(list_, [this](int row, int column, const QString& text) {
        CellEdited(row, column, text);
    });
    hasPalette_ = DisplayHasPalette();
    // The delegate keeps the address of shownRows_, so that vector is always refilled in place and
    // a repaint of the list picks up the new colours.
    if (hasPalette_)
        list_->setItemDelegate(new OwnerDrawnRows(list_, &shownRows_));
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 0)
            EditColour(row);
    });
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is
    // computed here directly. It needs list_ to exist.
    resize(530, 293);
    Relayout();
}

// RealisePalettes hands this pointer to the display palette shared by the process, so it is
// released before the object goes. The custom colours are written back here and not after each
// change.
SColourControl::~SColourControl() {
    SystemPalette::Instance().Release(this);
    SaveCustomColours();
}

// ---- messages -------------------------------------------------------------------------

intptr_t SColourControl::MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) {
    // Results differ by message: 1 means success for KCM_SETHISTOGRAM but failure for the two
    // reading messages.
    switch (message) {
    case KCM_SETHISTOGRAM:
        if (lParam)
            SetHistogram(*reinterpret_cast<const KcmHistogram*>(lParam));
        return 1;
    case KCM_SETGRADIENT:
        Load(reinterpret_cast<const ColourGradientEntry*>(lParam), int(wParam), false);
        return 0;
    case KCM_GETCOUNT:
        return Count();
    case KCM_GETGRADIENT: {
        auto* range = reinterpret_cast<KcmRange*>(lParam);
        return range ? Read(kKindValue, range->start, range->count, range->dest) : 1;
    }
    case KCM_GETGRADIENTAS: {
        auto* range = reinterpret_cast<KcmKindRange*>(lParam);
        if (!range)
            return 1;
        // The answer is written into the caller's record, so a caller asking for the loaded kind
        // also learns which kind it was.
        if (range->kind == kKindLoaded)
            range->kind = loadedByValue_ ? kKindValue : kKindPercentile;
        return Read(range->kind, range->start, range->count, range->dest);
    }
    case KCM_SETGRADIENTAS: {
        auto* gradient = reinterpret_cast<const KcmKindGradient*>(lParam);
        if (gradient)
            Load(gradient->entries, gradient->count, gradient->kind == kKindPercentile);
        return 0;
    }
    case KCM_REVERT: {
        // Load ends by assigning to lastInput_, so it must not be given pointers into that same
        // vector; hence the copy.
        const std::vector<ColourGradientEntry> input = lastInput_;
        Load(input.data(), int(input.size()), lastByPercentile_);
        return 0;
    }
    case KCM_SETCUSTOMCOLOURS:
        // Exactly 16 colours of four bytes are copied, so the caller's block must be that large; a
        // null pointer is ignored. The same holds for reading them back.
        if (lParam)
            std::memcpy(customColours_, reinterpret_cast<const void*>(lParam), sizeof customColours_);
        return 0;
    case KCM_GETCUSTOMCOLOURS:
        if (lParam)
            std::memcpy(reinterpret_cast<void*>(lParam), customColours_, sizeof customColours_);
        return 0;
    case KCM_BEGINCELLEDIT:
        BeginCellEdit();
        return 0;
    case KCM_FLIP:
        Flip();
        return 0;
    case WM_QUERYNEWPALETTE:
        return QueryNewPalette();
    case WM_PALETTECHANGED:
        return PaletteChanged(wParam);
    default:
        return 0;
    }
}

// Takes over the z range and the counters. The counter array is not copied: counters_ points to
// the caller's memory and is read again on each resize, so it must stay alive until another
// histogram replaces it or the control is gone. Stops keep their positions, so the values listed
// for them follow the new range.
void SColourControl::SetHistogram(const KcmHistogram& histogram) {
    float zMax = histogram.zMax;
    // A flat grid: its range must not collapse to nothing in single precision.
    if (zMax == histogram.zMin)
        zMax = std::nextafter(histogram.zMin, std::numeric_limits<float>::infinity());
    // Written as a negated comparison so that a NaN limit is turned away too. The control then
    // keeps its former histogram.
    if (!(histogram.zMin < zMax) || !histogram.counters)
        return;
    counters_ = histogram.counters;
    bins_.Set(counters_);
    histogramSet_ = true;
    zMin_ = histogram.zMin;
    zMax_ = zMax;
    zRange_ = zMax_ - zMin_;
    // zRange_ is a divisor in Load, CellEdited and the axis drawing, so it must stay above zero.
    if (!(zRange_ > 0))
        zRange_ = std::numeric_limits<float>::min();
    ColumnHistogram();
    RebuildRows();
    RebuildPalettes();
    update();
}

// The first bar column is position 0 and the last is position 1: with 301 columns, 0.5 gives pixel
// 150. Stops beyond the bar get pixels outside it, and the clamp keeps the conversion to int
// within range for far-off ones.
int SColourControl::PixelOf(double position) const {
    const double pixel = std::trunc(double(barWidth_ - 1) * position);
    return int(std::clamp(pixel, -1e9, 1e9));
}

double SColourControl::PercentileOfPosition(double position) const {
    return bins_.BinToPercentile(HistogramBins::BinOfPosition(position));
}

// Replaces all stops and clears the selection. A negative count, or a null pointer with a positive
// count, changes nothing; a count of 0 empties the list. The input need not be sorted, as
// InsertStop finds each place.
void SColourControl::Load(const ColourGradientEntry* entries, int count, bool byPercentile) {
    if (count < 0 || (count > 0 && !entries))
        return;
    stops_.clear();
    selected_ = -1;
    dragging_ = false;
    for (int i = 0; i < count; ++i) {
        ColourStop stop{};
        const double value = entries[i].value;
        if (byPercentile) {
            // Bins run from 1 to 65535, so bin 1 maps to position 0 and bin 65535 to position 1.
            stop.position = float((bins_.PercentileToBin(value) - 1) / 65534.0);
            stop.percentile = float(value);
        } else {
            // With zMin_ 100 and zRange_ 50, the value 125 sits at 0.5. A value outside the range
            // gives a position below 0 or above 1 and is kept as an off-bar stop.
            stop.position = float((value - zMin_) / zRange_);
            stop.percentile = float(PercentileOfPosition(stop.position));
        }
        stop.pixel = PixelOf(stop.position);
        const uint32_t c = entries[i].colour;
        stop.red = float(c & 0xFF);
        stop.green = float((c >> 8) & 0xFF);
        stop.blue = float((c >> 16) & 0xFF);
        int index = 0;
        InsertStop(stop, &index);
    }
    loadedByValue_ = !byPercentile;
    // The raw input is kept, not the converted stops, so that KCM_REVERT repeats the whole
    // conversion with the histogram set at that time.
    lastInput_.assign(entries, entries + count);
    lastByPercentile_ = byPercentile;
    UpdateBarSpan();
    RebuildRows();
    RebuildPalettes();
    update();
}

// Copies stops out by value or percentile. A start outside the stops gives 1, which with an empty
// ramp is any start; a count that runs past the end is cut down without an error.
int SColourControl::Read(int kind, int start, int count, ColourGradientEntry* dest) const {
    if (start < 0 || start >= Count())
        return 1;
    count = std::clamp(count, 0, Count() - start);
    if (count > 0 && !dest)
        return 1;
    for (int j = 0; j < count; ++j) {
        const ColourStop& stop = stops_[size_t(start + j)];
        ColourGradientEntry& out = dest[j];
        // After a load by percentile the stored figure is returned, so an untouched stop comes
        // back as it went in and is not rounded to a bin. Otherwise the nearest bin is found from
        // the position: 0.5 gives trunc(32767 + 1.5) = 32768. The clamp keeps far off-bar
        // positions from overflowing the integer.
        if (kind == kKindPercentile)
            out.value = loadedByValue_
                            ? float(bins_.BinToPercentile(
                                  int64_t(std::trunc(std::clamp(double(stop.position), -2.0, 2.0) * 65534 + 1.5))))
                            : stop.percentile;
        else
            out.value = zMin_ + stop.position * zRange_;
        out.colour = Rgb(int(stop.red), int(stop.green), int(stop.blue));
    }
    return 0;
}

void SColourControl::InsertStop(ColourStop stop, int* index) {
    // upper_bound puts a stop after others at the same position, so equal stops keep the order in
    // which they were loaded.
    auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                               [](float p, const ColourStop& s) { return p < s.position; });
    *index = int(at - stops_.begin());
    stops_.insert(at, stop);
}

// Finds the first and last stop with a position from 0 to 1, both limits included. As stops_ is
// sorted, all stops between the two are on the bar as well. Both are -1 when none is, and loops
// over the range test for that.
void SColourControl::UpdateBarSpan() {
    firstOnBar_ = lastOnBar_ = -1;
    for (int i = 0; i < Count(); ++i) {
        const float p = stops_[size_t(i)].position;
        if (p >= 0 && p <= 1) {
            if (firstOnBar_ < 0)
                firstOnBar_ = i;
            lastOnBar_ = i;
        }
    }
}

// Reverses the colours and leaves the positions alone. Of five stops, 0 and 4 swap, 1 and 3 swap,
// and 2 keeps its colour. Off-bar stops take part, and lastInput_ is untouched, so a revert undoes
// the flip.
void SColourControl::Flip() {
    const int n = Count();
    for (int i = 0; i < n / 2; ++i) {
        ColourStop& a = stops_[size_t(i)];
        ColourStop& b = stops_[size_t(n - 1 - i)];
        std::swap(a.red, b.red);
        std::swap(a.green, b.green);
        std::swap(a.blue, b.blue);
    }
    RebuildRows();
    RebuildPalettes();
    update();
}

// ---- the stop list --------------------------------------------------------------------

QString SColourControl::Number(double value) const {
    // The inner call builds the format, for example "%.2f" for two decimals, and the outer one
    // applies it.
    return QString::asprintf(QString::asprintf("%%.%df", decimals_).toLatin1().constData(), value);
}

QColor SColourControl::ColourOf(const ColourStop& stop) const {
    return QColor(int(stop.red), int(stop.green), int(stop.blue));
}

void SColourControl::RebuildRows() {
    // Changing the row count can alter the list's selection, and ListSelectionChanged would then
    // overwrite selected_ from a half-filled list.
    filling_ = true;
    list_->setRowCount(Count());
    for (int row = 0; row < Count(); ++row)
        FillRow(row);
    filling_ = false;
    listRow_ = selected_ >= 0 && selected_ < Count() ? selected_ : -1;
    // filling_ is off again here, so selecting a row can run ListSelectionChanged. That accepts
    // only rows on the bar, which is why UpdateBarSpan has to come before this method.
    if (listRow_ >= 0)
        list_->selectRow(listRow_);
    else
        list_->clearSelection();
}

void SColourControl::FillRow(int row) {
    // The old flag is restored and not simply cleared, because RebuildRows calls this in a loop
    // with the flag already set.
    const bool was = filling_;
    filling_ = true;
    const ColourStop& stop = stops_[size_t(row)];
    // Owner-drawn rows draw their swatch themselves.
    auto* swatch = hasPalette_ ? new QTableWidgetItem(QString())
                               : new QTableWidgetItem(QIcon(Swatch(ColourOf(stop))), QString());
    swatch->setFlags(swatch->flags() & ~Qt::ItemIsEditable);
    // The table owns its items and deletes the one that setItem replaces.
    list_->setItem(row, 0, swatch);
    auto* value = new QTableWidgetItem(Number(zMin_ + double(stop.position) * zRange_));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list_->setItem(row, 1, value);
    const bool onBar = stop.position >= 0 && stop.position <= 1;
    auto* percentile = new QTableWidgetItem(
        !onBar || bins_.Total() == 0 ? forms::Translate(QStringLiteral("N/A"))
                                     : Number(PercentileOfPosition(stop.position)));
    percentile->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list_->setItem(row, 2, percentile);
    filling_ = was;
}

// A cell without an item reads as empty text.
QString SColourControl::CellText(int row, int column) const {
    const QTableWidgetItem* item = list_->item(row, column);
    return item ? item->text() : QString();
}

// Carries a choice made in the list over to the marker. selected_ is the chosen stop and listRow_
// the row the list highlights; they can differ after eventFilter has chosen a stop.
void SColourControl::ListSelectionChanged() {
    if (filling_)
        return;
    const QList<QTableWidgetItem*> chosen = list_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.front()->row();
    // With no stop on the bar both limits are -1, so each row is turned away.
    if (row >= 0 && (row < firstOnBar_ || row > lastOnBar_)) {
        // Only stops on the bar can be chosen; the list keeps the row it showed, which is
        // none while the list's focus chose a stop alone.
        filling_ = true;
        if (listRow_ >= 0)
            list_->selectRow(listRow_);
        else
            list_->clearSelection();
        filling_ = false;
        return;
    }
    selected_ = row;
    listRow_ = row;
    update();
}

void SColourControl::BeginCellEdit() {
    edit_->Begin(clickedRow_, clickedColumn_);
}

// Applies text typed into a value or percentile cell. The stop is taken out and inserted again,
// since its new position may belong elsewhere in the order.
void SColourControl::CellEdited(int row, int column, const QString& text) {
    if (row < 0 || row >= Count())
        return;
    const QByteArray trimmed = text.trimmed().toLatin1();
    char* end = nullptr;
    const double number = std::strtod(trimmed.constData(), &end);
    // The number must use up the whole text, so "12abc" is refused. strtod also reads "inf" and
    // "nan", which the finite test keeps out.
    const bool valid = !trimmed.isEmpty() && end == trimmed.constData() + trimmed.size() &&
                       std::isfinite(number);
    ColourStop stop = stops_[size_t(row)];
    // A value may be any finite number and can move the stop off the bar. With zMin_ 0 and zRange_
    // 200, typing 50 gives position 0.25.
    if (valid && column == 1) {
        stop.position = float((number - zMin_) / zRange_);
    } else if (valid && column == 2 && row >= firstOnBar_ && row <= lastOnBar_ &&
               number >= 0 && number <= 100 && bins_.PercentileToBin(number) > 0) {
        // A percentile is taken to a whole bin. Bin 0 was excluded above, as it would give a
        // position just below 0.
        stop.position = float((bins_.PercentileToBin(number) - 1) / 65534.0);
    } else {
        FillRow(row);  // the text typed goes; the stop stays
        return;
    }
    stop.pixel = PixelOf(stop.position);
    // Computed anew from the position, so the percentile shown can differ a little from the one
    // typed.
    stop.percentile = float(PercentileOfPosition(stop.position));
    const bool wasSelected = selected_ == row;
    stops_.erase(stops_.begin() + row);
    int index = 0;
    InsertStop(stop, &index);
    if (wasSelected)
        selected_ = index;
    UpdateBarSpan();
    // Only stops on the bar can be selected, so a stop edited to a value off the bar loses its
    // selection.
    if (selected_ >= 0 && (selected_ < firstOnBar_ || selected_ > lastOnBar_))
        selected_ = -1;
    RebuildRows();
    RebuildPalettes();
    update();
}

// Selects a stop in both the bar and the list, or clears both when the index is not on the bar.
// filling_ keeps the list's own signal from coming back into the control meanwhile.
void SColourControl::SelectStop(int index) {
    if (index < firstOnBar_ || index > lastOnBar_ || index < 0)
        index = -1;
    selected_ = index;
    listRow_ = index;
    filling_ = true;
    if (index >= 0)
        list_->selectRow(index);
    else
        list_->clearSelection();
    filling_ = false;
    update();
}

void SColourControl::DeleteSelected() {
    if (selected_ < 0 || selected_ >= Count())
        return;
    stops_.erase(stops_.begin() + selected_);
    // The index would now mean the next stop, so it is cleared before the rows are rebuilt.
    selected_ = -1;
    UpdateBarSpan();
    RebuildRows();
    RebuildPalettes();
    update();
}

// Adds a stop at a bar column and selects it. Its colour is interpolated from its neighbours, so
// the gradient keeps its look until the new stop is changed.
void SColourControl::InsertAtPixel(int pixel) {
    ColourStop stop{};
    stop.position = barWidth_ > 1 ? float(double(pixel) / (barWidth_ - 1)) : 0.f;
    stop.pixel = pixel;
    stop.percentile = float(PercentileOfPosition(stop.position));
    int index = 0;
    auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                               [](float p, const ColourStop& s) { return p < s.position; });
    index = int(at - stops_.begin());
    // These point into stops_, as does at, so they are used up before the insertion, which may
    // move the storage.
    const ColourStop* before = index > 0 ? &stops_[size_t(index - 1)] : nullptr;
    const ColourStop* after = index < Count() ? &stops_[size_t(index)] : nullptr;
    if (before && after) {
        const double span = double(after->position) - before->position;
        // Between a stop at 0.2 with red 0 and one at 0.6 with red 200, a new stop at 0.3 has t =
        // 0.25 and gets red 50. Neighbours at equal positions give t = 0.
        const double t = span > 0 ? (stop.position - before->position) / span : 0;
        stop.red = float(std::round(before->red + t * (after->red - before->red)));
        stop.green = float(std::round(before->green + t * (after->green - before->green)));
        stop.blue = float(std::round(before->blue + t * (after->blue - before->blue)));
    } else if (before || after) {
        // Beyond the outermost stop the bar shows that stop's colour, so the new one copies it.
        const ColourStop* side = before ? before : after;
        stop.red = side->red, stop.green = side->green, stop.blue = side->blue;
    } else {
        // White matches the bar as it is painted without stops.
        stop.red = stop.green = stop.blue = 255;
    }
    stops_.insert(at, stop);
    UpdateBarSpan();
    selected_ = index;
    RebuildRows();
    RebuildPalettes();
    update();
}

// Runs the colour dialog for one stop. Cancel leaves both the stop and the custom colours as they
// were.
void SColourControl::EditColour(int index) {
    if (index < 0 || index >= Count())
        return;
    ColourStop& stop = stops_[size_t(index)];
    forms::TColorDialog dialog(this);
    dialog.Color = Rgb(int(stop.red), int(stop.green), int(stop.blue));
    // The dialog takes its custom colours as lines such as "ColorA=FF8000", lettered A to P.
    for (int i = 0; i < 16; ++i)
        dialog.CustomColors << QStringLiteral("Color") + QChar(u'A' + i) + QLatin1Char('=') +
                                   QString::number(customColours_[i], 16).toUpper();
    if (!dialog.Execute())
        return;
    for (int i = 0; i < 16 && i < dialog.CustomColors.size(); ++i) {
        bool ok = false;
        // Seven characters, "ColorA=", come before the hexadecimal number. A line that does not
        // parse leaves its old colour.
        const uint value = dialog.CustomColors[i].mid(7).toUInt(&ok, 16);
        if (ok)
            customColours_[i] = value;
    }
    stop.red = float(dialog.Color & 0xFF);
    stop.green = float((dialog.Color >> 8) & 0xFF);
    stop.blue = float((dialog.Color >> 16) & 0xFF);
    // Only the colour changed, so the order, the bar range and the selection still hold and one
    // row is enough.
    FillRow(index);
    RebuildPalettes();
    update();
}

// ---- custom colours -------------------------------------------------------------------

void SColourControl::LoadCustomColours() {
    // White is the fallback for the case where the key can be neither opened nor created.
    std::fill(std::begin(customColours_), std::end(customColours_), 0xFFFFFFu);
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kColourPickerKey, &key) == 0) {
        uint32_t type = 0, size = sizeof customColours_;
        // The size passed in is the room in the array. The result is not looked at: the white set
        // above stands wherever the query writes nothing.
        win::RegQueryValueEx(key, kCustomColours, &type, customColours_, &size);
        win::RegCloseKey(key);
        return;
    }
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kColourPickerKey, &key) != 0)
        return;
    // A new key starts with the grey ramp from black to white.
    for (int j = 0; j < 16; ++j)
        customColours_[j] = Rgb(17 * j, 17 * j, 17 * j);
    win::RegSetValueEx(key, kCustomColours, win::REG_BINARY, customColours_,
                       sizeof customColours_);
    win::RegCloseKey(key);
}

// Opens the key without creating it, so nothing is saved when it does not exist.
void SColourControl::SaveCustomColours() const {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kColourPickerKey, &key) != 0)
        return;
    win::RegSetValueEx(key, kCustomColours, win::REG_BINARY, customColours_,
                       sizeof customColours_);
    win::RegCloseKey(key);
}

// ---- layout and painting --------------------------------------------------------------

void SColourControl::SetText(const QString& text) {
    title_ = text;
    setWindowTitle(text);
    update();
}

QString SColourControl::ShownTitle() const {
    if (title_.size() <= kTitleLength)
        return title_;
    // Keeps the end of a long title: one of 50 characters shows the dots and its last 40.
    return forms::Translate(QStringLiteral("...")) + title_.right(kTitleLength);
}

void SColourControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// Derives all geometry from the widget's size. At 530 by 293 the baseline is 288, the bar is 301
// columns wide from x = 10, and the list starts at x = 330.
void SColourControl::Relayout() {
    const int W = width(), H = height();
    baseline_ = H - 5;
    // At least two columns, because barWidth_ - 1 is a divisor in several places.
    barWidth_ = std::max(2, W - 229);
    list_->setGeometry(W - kListWidth, 0, kListWidth, H);
    const int inner = list_->viewport()->width();
    list_->setColumnWidth(0, 20);
    list_->setColumnWidth(1, std::max(10, (inner - 20) / 2));
    list_->setColumnWidth(2, std::max(10, (inner - 20) / 2));
    // Pixels depend on the width and positions do not, so they are recomputed here, before
    // RebuildPalettes reads them.
    for (ColourStop& stop : stops_)
        stop.pixel = PixelOf(stop.position);
    ColumnHistogram();
    RebuildPalettes();
    update();
}

// Gathers the counters into one sum per bar column. columns_ always gets barWidth_ elements, zeros
// without a histogram, since painting indexes it by column.
void SColourControl::ColumnHistogram() {
    columns_.assign(size_t(barWidth_), 0);
    columnMax_ = 0;
    if (!histogramSet_ || !counters_)
        return;
    // Counter 0 is unused, so the first column holds counter 1 alone.
    columns_[0] = int32_t(counters_[1]);
    int64_t previous = 1;
    for (int j = 1; j < barWidth_; ++j) {
        // The last bin of column j. With 301 columns the first limits are 218 and 436, and the
        // last column ends at 65535; each column is the difference between two running sums.
        const int64_t hi = int64_t(std::trunc(j * 65535.0 / (barWidth_ - 1.0)));
        columns_[size_t(j)] = int32_t(bins_.SumUpTo(hi) - bins_.SumUpTo(previous));
        previous = std::max(previous, hi);
    }
    columnMax_ = *std::max_element(columns_.begin(), columns_.end());
}

// Paints from top to bottom, with all heights measured from baseline_. At a height of 293 the axis
// lies at 215, the bar at 240 to 258 and the markers at 263 to 291. HitTest repeats the marker
// shape, so a change here belongs there too.
void SColourControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int axis = baseline_ - 73;
    const int right = kBarLeft + barWidth_ - 1;
    const QPalette colours = palette();

    // The value axis with its ticks.
    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawLine(kBarLeft, axis, right, axis);
    if (zRange_ > 0 && std::isfinite(zRange_)) {
        // The largest power of ten within the range: 100 to 150 has a range of 50, so the step is
        // 10 and k runs from 10 to 15.
        double step = std::pow(10.0, std::floor(std::log10(double(zRange_))));
        double first = std::ceil(zMin_ / step), last = std::floor(zMax_ / step);
        // Too few ticks, so use a finer step: 100 to 115 gives only 10 and 11 at step 10, but 100
        // to 115 at step 1.
        if (last - first <= 2) {
            step /= 10;
            first = std::ceil(zMin_ / step);
            last = std::floor(zMax_ / step);
        }
        // k counts steps, not values, so tick positions do not gather rounding errors. The limit
        // of 10000 bounds the work of one repaint.
        for (double k = first; k <= last && last - first < 10000; ++k) {
            const int x = kBarLeft + int(std::lround((k * step - zMin_) / zRange_ * (barWidth_ - 1)));
            const bool ten = std::fmod(k, 10) == 0, five = std::fmod(k, 5) == 0;
            painter.drawLine(x, axis, x, axis + (ten ? 8 : five ? 5 : 3));
            if (five) {
                const QString label = QString::asprintf("%g", k * step);
                const int w = painter.fontMetrics().horizontalAdvance(label);
                painter.drawText(x - w / 2, axis + 7 + painter.fontMetrics().ascent(), label);
            }
        }
    }

    // The title.
    painter.drawText(QRect(kBarLeft, 0, barWidth_, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     ShownTitle());

    // The histogram.
    const double scale = columnMax_ > 0 ? double(height() - 118) / columnMax_ : 0;
    if (histogramSet_) {
        QPolygon line;
        for (int j = 0; j < barWidth_; ++j)
            line << QPoint(kBarLeft + j, axis - int(columns_[size_t(j)] * scale));
        painter.drawPolyline(line);
    }

    // The bar.
    const int barTop = baseline_ - 48;
    if (hasPalette_) {
        // Realising comes before drawing because it sets the colour table of barImage_. The bar
        // asks for the foreground only if no control holds it or this one does.
        RealisePalettes(SystemPalette::Instance().Foreground() == nullptr ||
                        SystemPalette::Instance().Foreground() == this);
        painter.drawImage(kBarLeft, barTop, barImage_);
    } else if (firstOnBar_ < 0) {
        painter.fillRect(kBarLeft, barTop, barWidth_, 19, Qt::white);
    } else {
        // The same span as SpanOf: one stop beyond each end, so that the edge colours blend
        // towards stops off the bar.
        const int from = std::max(0, firstOnBar_ - 1);
        const int to = std::min(Count() - 1, lastOnBar_ + 1);
        for (int column = 0; column < barWidth_; ++column) {
            QColor colour;
            if (column <= stops_[size_t(from)].pixel) {
                colour = ColourOf(stops_[size_t(from)]);
            } else if (column >= stops_[size_t(to)].pixel) {
                colour = ColourOf(stops_[size_t(to)]);
            } else {
                int i = from;
                // Stops before to, which leaves i + 1 within the span.
                while (i + 1 < to && stops_[size_t(i + 1)].pixel <= column)
                    ++i;
                const ColourStop &a = stops_[size_t(i)], &b = stops_[size_t(i + 1)];
                const double t = b.pixel == a.pixel ? 0 : double(column - a.pixel) / (b.pixel - a.pixel);
                colour = QColor(int(std::lround(a.red + t * (b.red - a.red))),
                                int(std::lround(a.green + t * (b.green - a.green))),
                                int(std::lround(a.blue + t * (b.blue - a.blue))));
            }
            painter.setPen(colour);
            painter.drawLine(kBarLeft + column, barTop, kBarLeft + column, barTop + 18);
        }
    }

    // The groove and the markers.
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(kBarLeft, baseline_ - 10, right, baseline_ - 10);
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(kBarLeft, baseline_ - 9, right, baseline_ - 9);
    // The test for i >= 0 is needed when no stop is on the bar: both limits are then -1, and the
    // loop would otherwise read stops_ before its start.
    for (int i = lastOnBar_; i >= firstOnBar_ && i >= 0; --i) {
        const int x = kBarLeft + stops_[size_t(i)].pixel;
        const int y = baseline_ - 25;
        QPolygon marker;
        marker << QPoint(x, y) << QPoint(x + 4, y + 8) << QPoint(x + 4, y + 28)
               << QPoint(x - 4, y + 28) << QPoint(x - 4, y + 8);
        const bool highlighted = i == selected_ && hasFocus();
        painter.setBrush(colours.color(highlighted ? QPalette::Highlight : QPalette::Button));
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawPolygon(marker);
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(x - 4, y + 28, x - 4, y + 8);
        painter.drawLine(x - 4, y + 8, x, y);
        // The yellow line up to the lowest histogram height of the marker's column and its
        // neighbours.
        const int c = std::clamp(stops_[size_t(i)].pixel, 0, barWidth_ - 1);
        // Taking the lowest of up to three columns keeps the yellow line from rising above a steep
        // slope of the histogram.
        int32_t lowest = columns_.empty() ? 0 : columns_[size_t(c)];
        if (c > 0)
            lowest = std::min(lowest, columns_[size_t(c - 1)]);
        if (c + 1 < barWidth_)
            lowest = std::min(lowest, columns_[size_t(c + 1)]);
        painter.setPen(QColor(255, 255, 0));
        painter.drawLine(x, axis - 1, x, axis - int(lowest * scale));
    }
}

// ---- the palette display --------------------------------------------------------------

void SColourControl::RebuildPalettes() {
    if (!hasPalette_)
        return;
    const BarSpan span = SpanOf(firstOnBar_, lastOnBar_, Count());
    barPalette_ = BuildBarPalette(stops_, span);
    barColumns_ = BarColumnEntries(stops_, span, barPalette_, barWidth_);
    const QPalette colours = list_->palette();
    rowPalette_ = BuildRowPalette(colours.color(QPalette::Base).rgb(),
                                  colours.color(QPalette::Text).rgb(),
                                  colours.color(QPalette::Highlight).rgb(),
                                  colours.color(QPalette::HighlightedText).rgb(), stops_);
    // Until the next realisation the entries show as they are.
    shownBar_ = barPalette_.entries;
    shownRows_ = rowPalette_;
    barImage_ = BarImage(barColumns_, shownBar_);
    list_->viewport()->update();
}

// Asks the display for both palettes and stores the colours it really shows. The result is true
// only if these changed, so callers repaint only when there is something new to see.
bool SColourControl::RealisePalettes(bool foreground) {
    if (!hasPalette_)
        return false;
    SystemPalette& display = SystemPalette::Instance();
    std::vector<QRgb> bar = display.Realise(barPalette_.entries, foreground, this);
    std::vector<QRgb> rows = display.Realise(rowPalette_, false, this);
    if (bar == shownBar_ && rows == shownRows_)
        return false;
    shownBar_ = std::move(bar);
    shownRows_ = std::move(rows);
    // A new colour table is enough, since the entry number of each column stays the same.
    barImage_.setColorTable(QList<QRgb>(shownBar_.begin(), shownBar_.end()));
    return true;
}

intptr_t SColourControl::QueryNewPalette() {
    if (!hasPalette_)
        return 0;
    if (RealisePalettes(true)) {
        update();
        list_->viewport()->update();
    }
    return 1;
}

// The message goes out after any window realises its palette, this one included. Ignoring its own
// change keeps the control from answering itself without end.
intptr_t SColourControl::PaletteChanged(intptr_t changedBy) {
    if (!hasPalette_ || changedBy == forms::WindowHandle(this))
        return 0;
    if (RealisePalettes(false)) {
        update();
        list_->viewport()->update();
    }
    return 0;
}

// ---- mouse and keys -------------------------------------------------------------------

int SColourControl::HitTest(int x, int y, bool* onMarker) const {
    *onMarker = false;
    if (y < baseline_ - 25 || y > baseline_ + 3)
        return -1;
    for (int i = lastOnBar_; i >= firstOnBar_ && i >= 0; --i) {
        QPolygon marker;
        const int mx = kBarLeft + stops_[size_t(i)].pixel, my = baseline_ - 25;
        marker << QPoint(mx, my) << QPoint(mx + 4, my + 8) << QPoint(mx + 4, my + 28)
               << QPoint(mx - 4, my + 28) << QPoint(mx - 4, my + 8);
        if (marker.containsPoint(QPoint(x, y), Qt::OddEvenFill)) {
            *onMarker = true;
            return i;
        }
    }
    if (x < kBarLeft || x > kBarLeft + barWidth_)
        return -1;
    const int pixel = x - kBarLeft;
    int index = 0;
    // Passes stops left of the bar and those at or before the pixel, and ends at the first one
    // further right or beyond the bar.
    while (index < Count() && (stops_[size_t(index)].position < 0 ||
                               (stops_[size_t(index)].position <= 1 &&
                                stops_[size_t(index)].pixel <= pixel)))
        ++index;
    return index;
}

void SColourControl::mousePressEvent(QMouseEvent* event) {
    // Taking the focus can select the first stop through focusInEvent, so this comes before the
    // hit test, which then settles the selection.
    setFocus();
    bool onMarker = false;
    const QPoint at = event->position().toPoint();
    const int hit = HitTest(at.x(), at.y(), &onMarker);
    if (onMarker) {
        SelectStop(hit);
        dragging_ = true;
        // Remembers where the marker was gripped. Without it, a marker caught 3 pixels off its
        // centre would jump by 3 on the first move.
        dragOffset_ = at.x() - (kBarLeft + stops_[size_t(hit)].pixel);
        grabMouse();
    } else if (selected_ >= 0) {
        SelectStop(-1);
    }
}

void SColourControl::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || selected_ < 0)
        return;
    ColourStop& stop = stops_[size_t(selected_)];
    int pixel = int(event->position().x()) - kBarLeft - dragOffset_;
    // A dragged stop stays between its neighbours and on the bar, so the order, its index and the
    // bar range need no update.
    const int low = selected_ == firstOnBar_ ? 0 : stops_[size_t(selected_ - 1)].pixel + 1;
    const int high = selected_ == lastOnBar_ ? barWidth_ - 1 : stops_[size_t(selected_ + 1)].pixel - 1;
    // With no free pixel between the neighbours low is greater than high, and high wins.
    // std::clamp is undefined for such limits.
    pixel = std::min(std::max(pixel, low), high);
    if (pixel == stop.pixel)
        return;
    stop.pixel = pixel;
    stop.position = float(double(pixel) / (barWidth_ - 1));
    stop.percentile = float(PercentileOfPosition(stop.position));
    FillRow(selected_);
    RebuildPalettes();
    update();
}

void SColourControl::mouseReleaseEvent(QMouseEvent*) {
    if (dragging_)
        releaseMouse();
    dragging_ = false;
}

// The first press of a double click has already set the selection: on a marker it chose that stop,
// whose colour is now edited, and elsewhere it cleared it, so a stop is inserted.
void SColourControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (selected_ >= 0) {
        EditColour(selected_);
        return;
    }
    bool onMarker = false;
    const QPoint at = event->position().toPoint();
    const int hit = HitTest(at.x(), at.y(), &onMarker);
    // HitTest accepts one pixel past the last column, so 301 on a bar of 301 columns is brought
    // back to 300.
    if (hit >= 0 && !onMarker)
        InsertAtPixel(std::clamp(at.x() - kBarLeft, 0, barWidth_ - 1));
}

void SColourControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        DeleteSelected();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SColourControl::eventFilter(QObject* watched, QEvent* event) {
    // The list taking the focus with no stop chosen picks the first stop on the bar, its
    // marker only: the row stays as it is.
    if (watched == list_ && event->type() == QEvent::FocusIn && selected_ < 0 &&
        firstOnBar_ >= 0) {
        selected_ = firstOnBar_;
        update();
    }
    // The event is passed on, so the list still receives its focus as usual.
    return QWidget::eventFilter(watched, event);
}

void SColourControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Unlike the list's focus above, the control's own focus selects the row along with the
    // marker.
    if (selected_ < 0 && firstOnBar_ >= 0)
        SelectStop(firstOnBar_);
}

}  // namespace hue
