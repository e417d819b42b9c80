// The graph's three exports: the data as comma-separated text, the picture as a bitmap with
// the host raster table that places it, and the picture as a vector file.
#include <QFile>
#include <QFileInfo>

#include <fstream>

#include "bv_graph.h"
#include "graph_pages.h"
#include "messages.h"
#include "ovforms/dialogs.h"
#include "ovforms/float_format.h"

namespace ovdesk {
namespace {

// Fixed notation with four decimals keeps trailing zeros, so 12.5 is written as "12.5000" and a
// column has one form down the whole file.
std::string Number(double v) {
    return forms::FloatToStrF(v, forms::ffFixed, 15, 4).toStdString();
}

// The graph's save dialog, set up for one export; the chosen path or "".
QString AskPath(TBvGraph &graph, const char *filter, const char *extension) {
    // The exports share this one dialog, so its properties are set again on each call; a filter or
    // extension left by the previous export would otherwise still apply.
    forms::TSaveDialog &dialog = *graph.Pages()->SaveDialog1;
    dialog.InitialDir = graph.ExportFolder;
    // A filter is made of caption and mask pairs joined by "|". Each pair goes to the dictionary
    // as one text, so its key there includes the mask.
    dialog.Filter = graph.Tr(QString::fromLatin1(filter)) + QLatin1Char('|') +
                    graph.Tr(QStringLiteral("All Files (*.*)|*.*"));
    dialog.FilterIndex = 1;
    dialog.FileName = graph.MainTitle + QLatin1Char('.') + QLatin1String(extension);
    dialog.DefaultExt = QLatin1String(extension);
    dialog.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt;
    return dialog.Execute() ? dialog.FileName : QString();
}

// Binary mode keeps the "\r\n" already in the text from gaining a second carriage return on
// Windows.
bool WriteWhole(const QString &path, const std::string &text) {
    const std::string name = path.toStdString();
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Tested after the close because buffered bytes may reach the disk only then, so a full disk
    // can go unnoticed until this point. On failure the partial file is removed.
    if (out.good())
        return true;
    std::remove(name.c_str());
    return false;
}

} // namespace

// The text is empty before the first plot and for a cross section with no data attached; otherwise
// it starts with a header line.
std::string TBvGraph::DataFileText() const {
    std::string text;
    const std::string eol = "\r\n";
    switch (plotKind_) {
    case 1:
        text = "Node Value,Frequency" + eol;
        for (int p = 0; p < Points(); ++p)
            text += Number(XData(0, p)) + "," + Number(YData(0, p)) + eol;
        break;
    case 2: {
        if (!crossSection_)
            break;
        const CrossSectionSet &set = *crossSection_;
        text = "Sample#,Line Distance";
        for (int s = 0; s < Subsets(); ++s) {
            const std::string label = SubsetLabel(s).toStdString();
            for (const char *column : {"-X", "-Y", "-True Dist", "-Value"})
                text += "," + label + column;
        }
        text += eol;
        for (int n = 0; n < Points(); ++n) {
            // The line distance is computed from the row number, not read from the samples: with a
            // spacing of 25, row 3 gives 75.0000.
            text += std::to_string(n) + "," + Number(n * set.spacing);
            for (int s = 0; s < Subsets(); ++s) {
                // A subset's position need not be its grid's position in the set, so the grid is
                // found through SubsetOrder. That must hold a valid grid index for each subset,
                // since the lookup below has no range check.
                const size_t g = size_t(SubsetOrder[size_t(s)]);
                const CrossSectionGrid &grid = set.grids[g];
                if (n >= grid.sampleCount || !grid.samples) {
                    // Past this grid's last sample.
                    text += ",,,,NULL, NULL";
                    continue;
                }
                const XSectionSample &sample = grid.samples[n];
                text += "," + Number(sample.x) + "," + Number(sample.y) + "," +
                        Number(sample.distance) + ",";
                // A grid without surface distances has none to write.
                const bool surface = IsDistanceUnit(grid.zUnitCode) && IsDistanceUnit(grid.unitsCode);
                // The two null marks have opposite signs: a missing surface distance is a huge
                // positive number, a missing grid value a huge negative one.
                if (!surface || sample.trueDistance > 1e35)
                    text += "NULL, ";
                else
                    text += Number(sample.trueDistance) + ",";
                text += sample.value < -1e35 ? std::string("NULL") : Number(sample.value);
            }
            text += eol;
        }
        break;
    }
    case 3:
        text = "Distance,Elevation,Viewable Elevation" + eol;
        // Distances are taken from series 0 alone, so series 1 must hold its viewable elevations
        // at the same points in the same order.
        for (int p = 0; p < Points(); ++p)
            text += Number(XData(0, p)) + "," + Number(YData(0, p)) + "," + Number(YData(1, p)) + eol;
        break;
    default:
        break;
    }
    return text;
}

void TBvGraph::ExportData() {
    const QString path = AskPath(*this, "Data Files (*.txt)|*.txt", "txt");
    if (path.isEmpty())
        return;
    if (!WriteWhole(path, DataFileText()))
        ShowInfo(Tr("The file could not be written: ").toStdString() + path.toStdString());
}

// The order keeps the bitmap and its table together: an existing table is refused before anything
// is written, and a table that cannot be written takes the new bitmap with it.
bool TBvGraph::WriteBitmapAndTab(const QString &path) {
    const QFileInfo chosen(path);
    // Only the last extension is replaced, so "out/slope.v2.bmp" gets the table
    // "out/slope.v2.tab". The save dialog asks about overwriting the chosen bitmap, not this
    // second file.
    const QString tab = chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + ".tab";
    if (QFile::exists(tab)) {
        ShowInfo(Tr("There is an existing TAB file with this name.").toStdString());
        return false;
    }
    if (!SaveBitmap(path, QSize(1000, 602))) {
        ShowInfo(Tr("The file could not be written: ").toStdString() + path.toStdString());
        return false;
    }
    const std::string eol = "\r\n";
    // The three control points map pixels (0,0), (1,0) and (0,1) to the same coordinates, so one
    // pixel is one unit in a plane without earth projection.
    std::string text = "!table" + eol + "!version 300" + eol + "!charset WindowsLatin1" + eol +
                       eol + "Definition Table" + eol + "  File \"" + path.toStdString() +
                       "\"" + eol + "  Type \"RASTER\"" + eol + "  (0,0) (0,0) Label \"\"," + eol +
                       "  (1,0) (1,0) Label \"\"," + eol + "  (0,1) (0,1) Label \"\"" + eol +
                       "  CoordSys NonEarth Units \"ft\"" + eol + "  Units \"ft\"" + eol;
    if (!WriteWhole(tab, text)) {
        QFile::remove(path);
        ShowInfo(Tr("The file could not be written: ").toStdString() + tab.toStdString());
        return false;
    }
    return true;
}

void TBvGraph::ExportBitmap() {
    const QString path = AskPath(*this, "BitMap (*.bmp)|*.bmp", "bmp");
    // The result can be ignored because each failing path has already shown its own message.
    if (!path.isEmpty())
        WriteBitmapAndTab(path);
}

void TBvGraph::ExportPicture() {
    // No metafile writer here: the picture goes out as a vector file of the same extent.
    const QString path = AskPath(*this, "SVG Files (*.svg)|*.svg", "svg");
    if (path.isEmpty())
        return;
    if (!SaveSvg(path, QSize(30000, 18000)))
        ShowInfo(Tr("The file could not be written: ").toStdString() + path.toStdString());
}

} // namespace ovdesk
