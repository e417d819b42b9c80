// The viewer's view: renders the scene at the scene's bitmap size into a framebuffer object
// of a hidden rendering context and shows the picture in a scroll area. The context is made
// at the first rendering, so a view without a display (tests on the offscreen platform)
// simply has no picture.
#pragma once
#include <QImage>
#include <QScrollArea>

#include <memory>
#include <string>

class QLabel;
class QPainter;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace kestrane {

class CKsDoc;

class CKsView : public QScrollArea {
public:
    // Reads the preferences into the document.
    CKsView(CKsDoc &doc, QWidget *parent = nullptr);
    // Writes the preferences from the document.
    ~CKsView() override;

    CKsDoc &GetDocument() const { return doc_; }
    // Asks for a repaint; a pending scene is rendered again first.
    void Invalidate();
    // Renders the scene now; false without a rendering context or a grid.
    bool RenderScene();
    // While a rendering runs with updateWhileRendering: shows what is drawn so far.
    void ShowPartialPicture();
    // The last rendered picture (null before the first).
    const QImage &Picture() const { return picture_; }
    // The framework's emptying clears the window text.
    void ClearText();
    // The surface under a screen point as a tooltip text, with the picture's context
    // current (empty when nothing is hit).
    std::string PickAt(int screenX, int screenY);

    // "&Export to bmp && tab...": the picture as a 24-bit BMP with a raster table.
    void OnExport() { OnExportBmpTab(); }
    void OnExportBmpTab();
    // "&Print...": the print dialog, then the picture across the page width.
    void OnPrint();
    // The picture at (0, 0), as wide as the printable rectangle; false when painting fails.
    bool PrintPicture(QPainter *painter, const QRect &printable);

    // The hidden rendering context made current (made at the first call), and released.
    bool MakeCurrent();
    void DoneCurrent();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RenderIfPending();

    CKsDoc &doc_;
    QLabel *pictureLabel_;
    QImage picture_;
    bool renderQueued_ = false;
    bool rendering_ = false;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace kestrane
