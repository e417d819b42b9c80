/*
 * Turns the document's scene into a still picture and answers clicks on it. Invalidate gathers
 * paint requests into one queued OnDraw, which hands a pending scene to the document, drops the
 * picture when there is nothing to show, or lets RenderScene draw offscreen and copy the result
 * into the scrolled label. The renderPending mark stays set until a rendering succeeds. Picking
 * reads the viewport and matrices still held by the hidden context, so it depends on an earlier
 * rendering, and both need that context current.
 */
#include "ks_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QScrollBar>
#include <QSurfaceFormat>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "ks_doc.h"
#include "ovwin/message_box.h"
#include "scene_drawing.h"
#include "string_table.h"
#include "viewer_settings.h"

namespace kestrane {

CKsView::CKsView(CKsDoc &doc, QWidget *parent) : QScrollArea(parent), doc_(doc) {
    setObjectName("CKsView");
    pictureLabel_ = new QLabel;
    pictureLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(pictureLabel_);
    // The label keeps the size RenderScene gives it, so scroll bars appear when the picture is
    // larger than the viewport.
    setWidgetResizable(false);
    viewport()->installEventFilter(this);
    // Moves must arrive with no button held, or eventFilter could not drop an outdated tip.
    viewport()->setMouseTracking(true);
    doc_.SetView(this);
    ReadPreferences(&doc_);
}

CKsView::~CKsView() {
    WritePreferences(&doc_);
    // Another view may have registered with the document since; its pointer must stay.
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

void CKsView::MarkForRendering() {
    renderPending = true;
    Invalidate();
}

void CKsView::Invalidate() {
    // Calls made before the timer fires share one OnDraw. Passing this as the timer's context
    // object cancels the call if the view is destroyed first.
    if (!paintQueued_) {
        paintQueued_ = true;
        QTimer::singleShot(0, this, [this] { OnDraw(); });
    }
    viewport()->update();
}

void CKsView::OnDraw() {
    // Cleared before any drawing, so that an Invalidate made while OnDraw runs queues a further
    // paint.
    paintQueued_ = false;
    // A pending scene ends the paint here with renderPending untouched. While the sheet is open or
    // a workspace loads, not even the redraw request is made and the scene stays pending.
    if (!doc_.grids.empty() && doc_.scenePending) {
        if (!doc_.sheetOpen && !doc_.workspaceLoading)
            doc_.RequestRedraw();
        return;
    }
    if (doc_.workspaceLoading || doc_.grids.empty() || !doc_.scene) {
        picture_ = QImage();
        pictureLabel_->clear();
        return;
    }
    if (!doc_.sheetOpen)
        FitFrame(doc_.scene->BitmapWidth, doc_.scene->BitmapHeight);
    // The rendering_ test stops a paint that arrives during a rendering from starting a second
    // one. After a failure the mark stays set and the next paint tries again.
    if (!rendering_ && renderPending && RenderScene())
        renderPending = false;
}

void CKsView::FitFrame(int width, int height) {
    int fullWidth = 0, fullHeight = 0;
    FullScreenClientSize(&fullWidth, &fullHeight);
    QWidget *frame = window();
    const QSize client = viewport()->size();
    if (frame == this || !frame->isVisible() || client == QSize(width, height) ||
        width >= fullWidth || height >= fullHeight)
        return;
    // Adds the frame's borders and bars to the picture size and only ever shrinks. With a frame of
    // 1000x800, a client area of 980x700 and a picture of 600x400, the surplus is 20x100 and the
    // frame becomes 620x500; a picture 1200 wide would leave the width at 1000.
    const QSize wanted = (QSize(width, height) + (frame->size() - client)).boundedTo(frame->size());
    if (wanted != frame->size())
        frame->resize(wanted);
}

bool CKsView::MakeCurrent() {
    if (!context_) {
        auto surface = std::make_unique<QOffscreenSurface>();
        QSurfaceFormat format;
        // PickAt reads the fixed-function matrices back from the context, and a core profile has
        // none.
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        surface->setFormat(format);
        surface->create();
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!surface->isValid() || !context->create())
            return false;
        // The members are set only once both objects work, so a failed attempt leaves context_
        // null and the next call starts afresh.
        surface_ = std::move(surface);
        context_ = std::move(context);
    }
    return context_->makeCurrent(surface_.get());
}

void CKsView::DoneCurrent() {
    if (context_)
        context_->doneCurrent();
}

// Needs the context current. Without useArgs the four numbers are ignored, which is why
// RenderScene can pass placeholders. The viewport set here stays in the context, where PickAt
// reads it back.
bool CKsView::SetupScene(int x, int y, int width, int height, bool useArgs) {
    if (!doc_.scene || doc_.grids.empty())
        return false;
    if (!useArgs) {
        x = y = 0;
        width = doc_.scene->BitmapWidth;
        height = doc_.scene->BitmapHeight;
    }
    SetupLightsAndMaterial(doc_);
    glViewport(x, y, width, height);
    ApplyCamera(doc_, width, height, 0.0001);
    return true;
}

bool CKsView::RenderScene() {
    if (doc_.grids.empty() || !doc_.scene) {
        picture_ = QImage();
        pictureLabel_->clear();
        return false;
    }
    const int width = doc_.scene->BitmapWidth, height = doc_.scene->BitmapHeight;
    if (width <= 0 || height <= 0)
        return false;
    if (!MakeCurrent()) {
        // The offscreen platform of headless runs has no OpenGL at all: no message there.
        if (!glFailureShown_ && QGuiApplication::platformName() != "offscreen")
            win::MessageBox(this, LoadString(IDS_FAILED_TO_INIT_OPENGL), "Kestrane",
                            win::MB_ICONERROR);
        // The mark for rendering survives this failure, so later paints come here again; the flag
        // keeps them from repeating the message.
        glFailureShown_ = true;
        return false;
    }
    // The framebuffer is reused while the bitmap size stays the same. The old one is freed before
    // its replacement is made, so the two don't occupy memory together.
    if (!fbo_ || fbo_->size() != QSize(width, height)) {
        fbo_.reset();
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height,
                                                          QOpenGLFramebufferObject::Depth);
    }
    if (!fbo_->isValid() || !fbo_->bind()) {
        context_->doneCurrent();
        return false;
    }
    // Set just for the drawing itself: ShowPartialPicture works only during this span.
    rendering_ = true;
    SetupScene(0, 0, 1, 1, false);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    doc_.DrawScene(false);
    glDisable(GL_BLEND);
    glFinish();
    rendering_ = false;
    picture_ = fbo_->toImage(false).convertToFormat(QImage::Format_RGB32);
    fbo_->release();
    context_->doneCurrent();
    pictureLabel_->setPixmap(QPixmap::fromImage(picture_));
    // The scroll area doesn't resize its widget, so the label must be given the new picture's
    // size.
    pictureLabel_->resize(picture_.size());
    return true;
}

bool CKsView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // A move event at the very point of the pick keeps the tip; any other position removes
            // it.
            if (at != lastPick_ && !tipText_.isEmpty()) {
                tipText_.clear();
                QToolTip::hideText();
            }
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (at != lastPick_) {
                lastPick_ = at;
                tipText_ = QString::fromStdString(PickAt(at.x(), at.y()));
                // No width limit: the text breaks only at its own line breaks.
                if (!tipText_.isEmpty())
                    QToolTip::showText(at, tipText_, viewport(), QRect(), 12000);
            }
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            // Calling an empty std::function throws, and a view without a frame may have none set.
            if (sendCommand)
                sendCommand(32787);
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// Relies on the context RenderScene has made current. Only the label changes: picture_ keeps the
// last finished rendering.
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
    // Before the first rendering there are no matrices to pick with, so no context is created just
    // for a click.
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
    // Tiny model matrix entries count as exact zeros before the matrices are inverted.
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
        // Positions are measured within the whole picture, not its visible part. With a bitmap
        // height of 600, a vertical scroll of 100 and a click 50 below the viewport's top, local y
        // becomes 150 and wy 450, counted upwards from the bottom as OpenGL does.
        h = scene->BitmapHeight;
        if (scroller && scroller->horizontalScrollBar()->maximum() > 0)
            local.rx() += scroller->horizontalScrollBar()->value();
        if (scroller && scroller->verticalScrollBar()->maximum() > 0)
            local.ry() += scroller->verticalScrollBar()->value();
    }
    double wx = local.x(), wy = h - local.y();
    GLdouble nx, ny, nz, fx, fy, fz;
    // Depth 0 gives the point on the near plane and depth 1 the one on the far plane. If the
    // matrices can't be inverted, the text stays as the caller passed it.
    if (gluUnProject(wx, wy, 0.0, model, projection, viewport, &nx, &ny, &nz) != GL_TRUE ||
        gluUnProject(wx, wy, 1.0, model, projection, viewport, &fx, &fy, &fz) != GL_TRUE)
        return;
    // With a scene, the ray starts at the view point in model coordinates; the near-plane point
    // serves only without one.
    Vec3 start{nx, ny, nz};
    if (scene)
        start = RealToModel({scene->ViewFromPointX, scene->ViewFromPointY, scene->ViewFromPointZ});
    *text = PickText(start, {fx, fy, fz}, noScroll);
    tooltip->setToolTip(QString::fromStdString(*text));
}

} // namespace kestrane
