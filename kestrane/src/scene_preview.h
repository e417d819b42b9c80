// The live preview of the scene-properties sheet: a double-buffered OpenGL child window that
// draws the document's scene at the grids' preview resolution on every paint.
#pragma once
#include "opengl_wnd.h"

namespace kestrane {

class CKsDoc;

class CKsPreviewWnd : public CKsOpenGLWnd {
public:
    enum : int { kId = 4003 };
    CKsPreviewWnd(CKsDoc &doc, QWidget *parent);
    ~CKsPreviewWnd() override;

    void InitGL() override;
    // The scene's field angle, near plane 0.01, far plane 100.
    void SetProjection(double aspect) override;
    // The view's lights and material (shininess x 127), then the scene's look-at.
    void SetCamera() override;
    void DrawContent() override;

    // The world coordinates under a screen point as the view's tooltip text (empty when
    // nothing is hit), picked with this window's own context.
    std::string PickAt(int screenX, int screenY);

protected:
    void showEvent(QShowEvent *event) override;

private:
    CKsDoc &doc_;
    bool failureShown_ = false;
};

} // namespace kestrane
