#include "ks_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QScrollBar>
#include <QSurfaceFormat>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "ks_doc.h"
#include "scene_drawing.h"
#include "viewer_settings.h"

namespace kestrane {

CKsView::CKsView(CKsDoc &doc, QWidget *parent) : QScrollArea(parent), doc_(doc) {
    setObjectName("CKsView");
    pictureLabel_ = new QLabel;
    pictureLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(pictureLabel_);
    setWidgetResizable(false);
    doc_.SetView(this);
    ReadPreferences(&doc_);
}

CKsView::~CKsView() {
    WritePreferences(&doc_);
    if (doc_.GetView() == this)
        doc_.SetView(nullptr);
    if (context_ && surface_) {
        // The framebuffer belongs to the context: it goes while that is current.
        context_->makeCurrent(surface_.get());
        fbo_.reset();
        context_->doneCurrent();
    }
}

void CKsView::ClearText() {
    setWindowTitle(QString());
}

void CKsView::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    Invalidate();
}

void CKsView::Invalidate() {
    if (doc_.scenePending && !renderQueued_) {
        renderQueued_ = true;
        QTimer::singleShot(0, this, [this] { RenderIfPending(); });
    }
    viewport()->update();
}

void CKsView::RenderIfPending() {
    renderQueued_ = false;
    if (doc_.scenePending && !doc_.sheetOpen && !doc_.workspaceLoading)
        RenderScene();
}

bool CKsView::MakeCurrent() {
    if (!context_) {
        auto surface = std::make_unique<QOffscreenSurface>();
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        surface->setFormat(format);
        surface->create();
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!surface->isValid() || !context->create())
            return false;
        surface_ = std::move(surface);
        context_ = std::move(context);
    }
    return context_->makeCurrent(surface_.get());
}

void CKsView::DoneCurrent() {
    if (context_)
        context_->doneCurrent();
}

bool CKsView::RenderScene() {
    if (doc_.grids.empty() || !doc_.scene) {
        picture_ = QImage();
        pictureLabel_->clear();
        doc_.RequestRedraw();
        return false;
    }
    const int width = doc_.scene->BitmapWidth, height = doc_.scene->BitmapHeight;
    if (width <= 0 || height <= 0 || !MakeCurrent())
        return false;
    if (!fbo_ || fbo_->size() != QSize(width, height)) {
        fbo_.reset();
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height,
                                                          QOpenGLFramebufferObject::Depth);
    }
    if (!fbo_->isValid() || !fbo_->bind()) {
        context_->doneCurrent();
        return false;
    }
    SetupLightsAndMaterial(doc_);
    ApplyCamera(doc_, width, height, 0.0001);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    rendering_ = true;
    doc_.DrawScene(false);
    rendering_ = false;
    glDisable(GL_BLEND);
    glFinish();
    picture_ = fbo_->toImage(false).convertToFormat(QImage::Format_RGB32);
    fbo_->release();
    context_->doneCurrent();
    pictureLabel_->setPixmap(QPixmap::fromImage(picture_));
    pictureLabel_->resize(picture_.size());
    doc_.RequestRedraw();
    return true;
}

void CKsView::ShowPartialPicture() {
    if (!rendering_ || !fbo_)
        return;
    glFinish();
    pictureLabel_->setPixmap(
        QPixmap::fromImage(fbo_->toImage(false).convertToFormat(QImage::Format_RGB32)));
    pictureLabel_->resize(fbo_->size());
}

std::string CKsView::PickAt(int screenX, int screenY) {
    std::string text;
    if (!context_ || !MakeCurrent())
        return text;
    doc_.PickAt(this, viewport(), &text, screenX, screenY, false);
    context_->doneCurrent();
    return text;
}

void CKsDoc::PickAt(QWidget *window, QWidget *tooltip, std::string *text, int x, int y,
                    bool noScroll) const {
    if (!window || !tooltip)
        return;
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (GLdouble &v : model)
        if (std::fabs(v) < 1e-7)
            v = 0.0;
    QWidget *client = window;
    auto *scroller = qobject_cast<QAbstractScrollArea *>(window);
    if (scroller)
        client = scroller->viewport();
    QPoint local = client->mapFromGlobal(QPoint(x, y));
    int h = client->height();
    if (!noScroll && scene) {
        h = scene->BitmapHeight;
        if (scroller && scroller->horizontalScrollBar()->maximum() > 0)
            local.rx() += scroller->horizontalScrollBar()->value();
        if (scroller && scroller->verticalScrollBar()->maximum() > 0)
            local.ry() += scroller->verticalScrollBar()->value();
    }
    double wx = local.x(), wy = h - local.y();
    GLdouble nx, ny, nz, fx, fy, fz;
    if (gluUnProject(wx, wy, 0.0, model, projection, viewport, &nx, &ny, &nz) != GL_TRUE ||
        gluUnProject(wx, wy, 1.0, model, projection, viewport, &fx, &fy, &fz) != GL_TRUE)
        return;
    Vec3 start{nx, ny, nz};
    if (scene)
        start = RealToModel({scene->ViewFromPointX, scene->ViewFromPointY, scene->ViewFromPointZ});
    *text = PickText(start, {fx, fy, fz}, noScroll);
    tooltip->setToolTip(QString::fromStdString(*text));
}

} // namespace kestrane
