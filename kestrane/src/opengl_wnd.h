// The base of the viewer's double-buffered OpenGL child windows (the scene sheet's preview
// derives from it): a context of its own, and the steps of drawing as virtual operations
// with plain defaults that draw a test fan.
#pragma once
#include <QOpenGLWidget>
#include <QRect>
#include <QSurfaceFormat>

namespace kestrane {

class CKsOpenGLWnd : public QOpenGLWidget {
public:
    explicit CKsOpenGLWnd(QWidget *parent = nullptr);
    ~CKsOpenGLWnd() override;

    // The area the last paint covered (empty outside a paint).
    QRect UpdateRect() const { return updateRect_; }

    virtual void CreateContext();
    virtual void DeleteContext();
    // Double buffered, RGBA, 24 colour bits and a depth buffer, then AdjustPixelFormat.
    virtual void SetupPixelFormat();
    virtual void AdjustPixelFormat(QSurfaceFormat &format) { (void)format; }
    // Clears, draws the content between a push and a pop of the matrix, finishes.
    virtual void Render();
    virtual void Resize(int width, int height);
    virtual void InitGL();
    virtual void SetViewport(int width, int height);
    virtual void SetProjection(double aspect);
    virtual void SetCamera();
    virtual void DrawContent();
    virtual void BeforeDeleteContext() {}

protected:
    void showEvent(QShowEvent *event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    bool formatSet_ = false;
    QRect updateRect_;
};

} // namespace kestrane
