/*
 * Splits the life of an OpenGL widget into virtual steps that derived windows replace one by one.
 * The first show chooses the pixel format, then Qt's callbacks lead on: initializeGL to InitGL,
 * resizeGL to the viewport, projection and camera, and paintGL to Render and DrawContent. Resize
 * leaves the camera in the modelview matrix, and Render builds on it.
 */
#include "opengl_wnd.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>

namespace kestrane {

CKsOpenGLWnd::CKsOpenGLWnd(QWidget *parent) : QOpenGLWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

CKsOpenGLWnd::~CKsOpenGLWnd() {
    // In a destructor virtual calls stop at this class, so a derived BeforeDeleteContext is not
    // reached from here. A derived class has to call DeleteContext in its own destructor.
    DeleteContext();
}

void CKsOpenGLWnd::SetupPixelFormat() {
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    AdjustPixelFormat(format);
    setFormat(format);
}

void CKsOpenGLWnd::showEvent(QShowEvent *event) {
    // The format binds only before the widget first makes its context.
    if (!formatSet_) {
        formatSet_ = true;
        // A window laid out before it is shown has made its context already.
        if (!context())
            SetupPixelFormat();
    }
    QOpenGLWidget::showEvent(event);
}

void CKsOpenGLWnd::CreateContext() {
    InitGL();
}

void CKsOpenGLWnd::DeleteContext() {
    if (!context())
        return;
    // GL objects can be released only while their context is current. The context itself remains
    // and is destroyed by QOpenGLWidget.
    makeCurrent();
    BeforeDeleteContext();
    doneCurrent();
}

void CKsOpenGLWnd::initializeGL() {
    CreateContext();
}

void CKsOpenGLWnd::resizeGL(int width, int height) {
    if (width > 0 && height > 0)
        Resize(width, height);
}

void CKsOpenGLWnd::paintGL() {
    updateRect_ = rect();
    if (!updateRect_.isEmpty())
        Render();
    updateRect_ = QRect();
}

void CKsOpenGLWnd::Render() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Saves the camera set by Resize; without the pop, transformations made in DrawContent would
    // add up from paint to paint.
    glPushMatrix();
    DrawContent();
    glPopMatrix();
    glFinish();
}

void CKsOpenGLWnd::Resize(int width, int height) {
    SetViewport(width, height);
    glMatrixMode(GL_PROJECTION);
    // SetProjection multiplies onto the current matrix, so it needs the identity first. The mode
    // must end on modelview, where Render and SetCamera work. A size of 400 x 200 gives the aspect
    // 2.
    glLoadIdentity();
    SetProjection(height > 0 ? double(width) / height : 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetCamera();
}

void CKsOpenGLWnd::InitGL() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
}

void CKsOpenGLWnd::SetViewport(int width, int height) {
    glViewport(0, 0, width, height);
}

void CKsOpenGLWnd::SetProjection(double aspect) {
    gluPerspective(45.0, aspect, 1.0, 10.0);
}

void CKsOpenGLWnd::SetCamera() {
    // The eye is about 3.46 from the origin, so the test fan lies between the clipping planes at 1
    // and 10.
    gluLookAt(2, 2, 2, 0, 0, 0, 0, 1, 0);
}

void CKsOpenGLWnd::DrawContent() {
    glBegin(GL_TRIANGLE_FAN);
    glColor3d(1, 1, 1);
    glVertex3d(0, 0, 0);
    glColor3d(1, 0, 0);
    glVertex3d(1, 0, 0);
    glColor3d(0, 1, 0);
    glVertex3d(0, 1, 0);
    glColor3d(0, 0, 1);
    glVertex3d(0, 0, 1);
    glColor3d(1, 1, 0);
    glVertex3d(1, 0, 0);
    glColor3d(0, 1, 1);
    glVertex3d(0, 1, 0);
    glEnd();
}

} // namespace kestrane
