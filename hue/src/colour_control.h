// SColourControl: the colour-gradient window. It shows the grid's name, its data histogram
// over a value axis, the colour bar computed from the stops and the strip of stop markers,
// with the stop list (swatch, value, percentile) at its right. Its dialog drives it with the
// KCM_* messages (ovhue/ovhue.h) through forms::SendMessage. On a display with a palette
// (256 colours or fewer, as DisplayHasPalette reads it when the control is made) the bar is
// an 8-bit image over the control's own palette, the stop rows are drawn by the control
// from a second palette, and both are realised on paint and on the palette messages.
#pragma once

#include "bar_palette.h"
#include "colour_stop.h"
#include "histogram_bins.h"

#include "ovhue/ovhue.h"

#include "ovforms/form.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QTableWidget;

namespace hue {

class SMyEditData;

class SColourControl : public QWidget, public forms::TMessageTarget {
public:
    explicit SColourControl(QWidget* parent, const QString& name = QStringLiteral("Ctl1008"));
    ~SColourControl() override;

    intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) override;

    // The window text: the title over the histogram.
    void SetText(const QString& text);
    QString ShownTitle() const;
    QTableWidget* StopList() const { return list_; }

    // What the tests and the dialog look at.
    int Count() const { return int(stops_.size()); }
    const ColourStop& Stop(int i) const { return stops_[size_t(i)]; }
    int FirstOnBar() const { return firstOnBar_; }
    int LastOnBar() const { return lastOnBar_; }
    int Selected() const { return selected_; }
    int BarWidth() const { return barWidth_; }
    QString CellText(int row, int column) const;
    void SelectStop(int index);
    void DeleteSelected();
    // A stop inserted as a double click at bar column pixel inserts it.
    void InsertAtPixel(int pixel);
    // The cell of the stop list edited to text (column 1 value, 2 percentile).
    void CellEdited(int row, int column, const QString& text);
    void EditColour(int index);
    void Flip();
    SMyEditData* CellEditor() const { return edit_; }

    // The palette display: the flag, the bar's palette and its column entries, the bar image
    // as last drawn, and the rows' palette (logical and as the display shows it).
    bool HasPalette() const { return hasPalette_; }
    const BarPalette& BarPaletteEntries() const { return barPalette_; }
    const std::vector<uint8_t>& BarColumns() const { return barColumns_; }
    const QImage& BarImageShown() const { return barImage_; }
    const std::vector<QRgb>& RowPalette() const { return rowPalette_; }
    const std::vector<QRgb>& RowPaletteShown() const { return shownRows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetHistogram(const KcmHistogram& histogram);
    void Load(const ColourGradientEntry* entries, int count, bool byPercentile);
    int Read(int kind, int start, int count, ColourGradientEntry* dest) const;
    void Relayout();
    void ColumnHistogram();
    void UpdateBarSpan();
    void InsertStop(ColourStop stop, int* index);
    void RebuildRows();
    void FillRow(int row);
    int PixelOf(double position) const;
    double PercentileOfPosition(double position) const;
    QString Number(double value) const;
    // The stop index the marker strip gives at x: a marker (*onMarker) or an insertion index.
    int HitTest(int x, int y, bool* onMarker) const;
    QColor ColourOf(const ColourStop& stop) const;
    void LoadCustomColours();
    void SaveCustomColours() const;
    void ListSelectionChanged();
    void BeginCellEdit();
    // The palettes and the bar's column entries after the stops, colours or span changed.
    void RebuildPalettes();
    // True when the colours the display shows for either palette changed.
    bool RealisePalettes(bool foreground);
    intptr_t QueryNewPalette();
    intptr_t PaletteChanged(intptr_t changedBy);

    std::vector<ColourStop> stops_;
    int firstOnBar_ = -1, lastOnBar_ = -1;
    int selected_ = -1;
    int listRow_ = -1;  // the row the list shows selected
    bool dragging_ = false;
    int dragOffset_ = 0;
    bool loadedByValue_ = true;
    std::vector<ColourGradientEntry> lastInput_;
    bool lastByPercentile_ = false;

    const uint32_t* counters_ = nullptr;
    HistogramBins bins_;
    bool histogramSet_ = false;
    float zMin_ = 0, zMax_ = 1, zRange_ = 1;
    std::vector<int32_t> columns_;
    int32_t columnMax_ = 0;

    int decimals_ = 2;
    uint32_t customColours_[16];
    QString title_;
    int barWidth_ = 1, baseline_ = 0;
    QTableWidget* list_ = nullptr;
    bool filling_ = false;  // rows being written by the control, not edited by the user
    SMyEditData* edit_ = nullptr;
    int clickedRow_ = -1, clickedColumn_ = -1;

    bool hasPalette_ = false;
    BarPalette barPalette_;
    std::vector<uint8_t> barColumns_;
    std::vector<QRgb> rowPalette_;
    std::vector<QRgb> shownBar_, shownRows_;
    QImage barImage_;
};

}  // namespace hue
