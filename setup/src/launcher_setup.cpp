// The launcher's settings, its picture and its sound output.
#include "ovsetup/install_form.h"

#include "ovforms/ini_file.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <cstdio>
#include <jpeglib.h>
#include <setjmp.h>

namespace ovsetup {

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, and OnJpegError
// casts that to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
};

// libjpeg's own handler ends the process, and a replacement must not return to the library. The
// jump leads back to the setjmp in LoadJpeg.
void OnJpegError(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError *>(info->err)->back, 1);
}

class SystemSound : public SoundPlayer {
public:
    bool Play(const std::string &file) override {
        const QFileInfo info(QString::fromStdString(file));
        if (!info.isFile() || !info.isReadable())
            return false;
        // The effect is a member because playback goes on after Play returns. Assigning a new one
        // destroys the old one and ends its sound.
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        effect_->play();
        return effect_->status() != QSoundEffect::Error;
    }
    void Close() override { effect_.reset(); }

private:
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace

std::unique_ptr<SoundPlayer> MakeSoundPlayer() { return std::make_unique<SystemSound>(); }

QImage LoadJpeg(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    QImage image;
    // The first pass gives 0 and goes on; an error in a later libjpeg call arrives here with 1.
    // Rows decoded up to then are dropped.
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default colour space and starting the decoder fixes it, so the
    // choice belongs between the two.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        // Each row is located by scanLine because QImage pads rows to four bytes: 617 pixels take
        // 1851 bytes but occupy 1852.
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

LauncherSetup ReadLauncherSetup(const std::string &folder) {
    LauncherSetup setup;
    // An empty folder stays empty, which keeps the paths relative; a slash added to it would point
    // at the root.
    setup.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    forms::TIniFile ini(QString::fromStdString(setup.folder + "ovsetup.ini"));
    // Blanks are trimmed because the form compares the address from its first character.
    setup.webPage = ini.ReadString(QStringLiteral("Setup"), QStringLiteral("WebPage"), QString())
                        .trimmed()
                        .toStdString();
    setup.picture = setup.folder + "start.jpg";
    return setup;
}

} // namespace ovsetup
