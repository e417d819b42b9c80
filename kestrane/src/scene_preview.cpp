#include "scene_preview.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QGuiApplication>
#include <QTimer>

#include "ks_doc.h"
#include "ovforms/application.h"
#include "ovwin/message_box.h"
#include "scene_drawing.h"

namespace kestrane {

namespace {

void Material(GLenum what, const Rgba &c) {
    const GLfloat v[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, what, v);
}

} // namespace

CKsPreviewWnd::CKsPreviewWnd(CKsDoc &doc, QWidget *parent) : CKsOpenGLWnd(parent), doc_(doc) {
    setObjectName("KsOpenGLClass");
    setWindowTitle("KsOpenGLClass");
    // The sheet lays the preview out before showing it, which makes the context: the format
    // binds now.
    SetupPixelFormat();
}

CKsPreviewWnd::~CKsPreviewWnd() {
    // Drapes and the backdrop go up as the default texture, which the driver keeps with the
    // contexts that share this one: its picture is dropped with the window.
    if (context() && isValid()) {
        makeCurrent();
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        doneCurrent();
    }
}

void CKsPreviewWnd::showEvent(QShowEvent *event) {
    CKsOpenGLWnd::showEvent(event);
    // The context is made with the first paint; a platform without OpenGL (the headless
    // one of scripted runs) is expected to have none.
    if (failureShown_ || QGuiApplication::platformName() == "offscreen")
        return;
    QTimer::singleShot(0, this, [this] {
        if (failureShown_ || !isVisible() || isValid())
            return;
        failureShown_ = true;
        win::MessageBox(forms::ApplicationOwner(), "Could not initialize OpenGL.", "Kestrane",
                        win::MB_ICONERROR);
    });
}

void CKsPreviewWnd::InitGL() {
    if (!doc_.scene)
        return;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Material(GL_AMBIENT_AND_DIFFUSE, doc_.scene->materialColour);
    Material(GL_EMISSION, doc_.scene->materialEmission);
}

void CKsPreviewWnd::SetProjection(double aspect) {
    const double angle = doc_.scene ? doc_.scene->ViewFieldAngle : 45.0;
    gluPerspective(angle, aspect, 0.01, 100.0);
}

void CKsPreviewWnd::SetCamera() {
    if (!doc_.scene || doc_.grids.empty())
        return;
    SetupLightsAndMaterial(doc_, 127.0);
    ApplyLookAt(doc_);
}

void CKsPreviewWnd::DrawContent() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetProjection(height() > 0 ? double(width()) / height() : 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetCamera();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (doc_.scene && !doc_.grids.empty())
        doc_.DrawScene(true);
}

std::string CKsPreviewWnd::PickAt(int screenX, int screenY) {
    std::string text;
    if (!isValid() || !doc_.scene || doc_.grids.empty())
        return text;
    makeCurrent();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetCamera();
    doc_.PickAt(this, this, &text, screenX, screenY, true);
    doneCurrent();
    return text;
}

} // namespace kestrane
