// The viewer's view: renders the scene at the scene's bitmap size into a framebuffer object
// of a hidden rendering context (only when the scene changed), keeps the picture and shows
// it in a scroll area. The context is made at the first rendering. A left click picks the
// surface and shows the result as a tooltip.
#pragma once
#include <QImage>
#include <QScrollArea>

#include <functional>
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
    // The picture must be rendered at the next paint (set at creation and by the document).
    bool renderPending = true;
    // Marks the view for rendering and asks for a paint.
    void MarkForRendering();
    // Asks for a paint: a pending scene is handed to the document first, a marked picture is
    // rendered, the kept picture shown.
    void Invalidate();
    // The paint itself (run soon after Invalidate).
    void OnDraw();
    // Renders the scene now; false without a rendering context or a grid.
    bool RenderScene();
    // Lights, material and camera for a viewport (x, y, width, height) when useArgs is set,
    // else the whole picture; false without a scene or a grid.
    bool SetupScene(int x, int y, int width, int height, bool useArgs);
    // While a rendering runs with updateWhileRendering: shows what is drawn so far.
    void ShowPartialPicture();
    // The last rendered picture (null before the first).
    const QImage &Picture() const { return picture_; }
    // The framework's emptying clears the window text.
    void ClearText();
    // The surface under a screen point as a tooltip text, with the picture's context
    // current (empty when nothing is hit).
    std::string PickAt(int screenX, int screenY);
    const QString &TipText() const { return tipText_; }
    // The frame's commands: a right click asks for 32787 (Scene Properties).
    std::function<void(int)> sendCommand;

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shrinks the frame to the picture when the picture fits the screen.
    void FitFrame(int width, int height);

    CKsDoc &doc_;
    QLabel *pictureLabel_;
    QImage picture_;
    bool paintQueued_ = false;
    bool rendering_ = false;
    bool glFailureShown_ = false;
    QPoint lastPick_;
    QString tipText_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace kestrane
