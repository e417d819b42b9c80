// The view's picture leaves it: exported as a 24-bit BMP with a raster table beside it, and
// printed across the page width.
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bitmap_utils.h"
#include "bmp_tab_dlg.h"
#include "ks_doc.h"
#include "ks_view.h"
#include "ovforms/application.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "string_table.h"

namespace kestrane {

namespace {

// The picture as a packed 32-bit bitmap, bottom row first.
std::optional<PackedDib> PictureDib(const QImage &picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    try {
        PackedDib dib = MakeDib(rgb.width(), rgb.height(), 32);
        uint8_t *bits = DibBits(dib);
        const size_t row = size_t(rgb.width()) * 4;
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(bits + size_t(rgb.height() - 1 - y) * row, rgb.constScanLine(y), row);
        return dib;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

// One pixel of the picture is one foot of a non-earth plane: the host opens it unreferenced
// but undistorted.
bool WriteRasterTable(const std::string &path, const std::string &pictureName) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n";
    out << "  File \"" << pictureName << "\"\r\n  Type \"RASTER\"\r\n";
    out << "  (0,0) (0,0) Label \"\",\r\n  (1,0) (1,0) Label \"\",\r\n  (0,1) (0,1) Label "
           "\"\"\r\n  CoordSys NonEarth Units \"ft\"\r\n  Units \"ft\"";
    return bool(out.flush());
}

} // namespace

void CKsView::OnExportBmpTab() {
    const std::string folder = std::filesystem::current_path().string();
    CBmpTabDlg dialog(doc_.GetPathName(), folder, this);
    if (dialog.DoModal() != win::IDOK || picture_.isNull())
        return;
    const std::string path = dialog.GetPathName();
    std::optional<PackedDib> dib = PictureDib(picture_);
    if (!dib || StoreBmpAs(path, *dib, 24, 0) != 1) {
        win::MessageBox(this, LoadString(IDS_EXPORT_OUT_OF_MEMORY), "Kestrane",
                        win::MB_ICONWARNING);
        return;
    }
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    WriteRasterTable(CBmpTabDlg::BasePath(path) + ".tab", name);
}

bool CKsView::PrintPicture(QPainter *painter, const QRect &printable) {
    if (!painter || !painter->isActive() || picture_.isNull())
        return false;
    const int width = printable.width();
    const int height = int(std::trunc(double(width) / picture_.width() * picture_.height()));
    painter->drawImage(QRect(0, 0, width, height), picture_);
    return painter->isActive();
}

void CKsView::OnPrint() {
    // The modal driver of scripted runs answers no print dialog: nothing is printed there.
    if (forms::ModalDriver::Instance().Scripted() || picture_.isNull())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer) ||
        !PrintPicture(&painter, QRect(0, 0, printer.width(), printer.height())))
        win::MessageBox(this, LoadString(IDS_NOT_ENOUGH_MEMORY_TO_PRINT), "Kestrane",
                        win::MB_ICONWARNING);
}

} // namespace kestrane
