#include "globe/GraphicsWindowQt.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWheelEvent>
#include <QtGlobal>

#include <osg/Camera>
#include <osgGA/EventQueue>

#include <algorithm>
#include <cmath>
#include <sched.h>

#ifndef GL_MAX_SAMPLES
#define GL_MAX_SAMPLES 0x8D57
#endif

namespace globe {

namespace {

int osgButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

int osgKey(const QKeyEvent *e)
{
    using K = osgGA::GUIEventAdapter;
    switch (e->key()) {
    case Qt::Key_Escape: return K::KEY_Escape;
    case Qt::Key_Space: return K::KEY_Space;
    case Qt::Key_Left: return K::KEY_Left;
    case Qt::Key_Right: return K::KEY_Right;
    case Qt::Key_Up: return K::KEY_Up;
    case Qt::Key_Down: return K::KEY_Down;
    case Qt::Key_PageUp: return K::KEY_Page_Up;
    case Qt::Key_PageDown: return K::KEY_Page_Down;
    case Qt::Key_Home: return K::KEY_Home;
    case Qt::Key_End: return K::KEY_End;
    case Qt::Key_Return: return K::KEY_Return;
    case Qt::Key_Enter: return K::KEY_KP_Enter;
    case Qt::Key_Backspace: return K::KEY_BackSpace;
    case Qt::Key_Delete: return K::KEY_Delete;
    case Qt::Key_Tab: return K::KEY_Tab;
    case Qt::Key_Shift: return K::KEY_Shift_L;
    case Qt::Key_Control: return K::KEY_Control_L;
    case Qt::Key_Alt: return K::KEY_Alt_L;
    default: break;
    }
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12)
        return K::KEY_F1 + (e->key() - Qt::Key_F1);
    const QString t = e->text();
    if (t.size() == 1 && t.at(0).unicode() < 128)
        return t.at(0).unicode();
    return 0;
}

} // namespace

int GLWidget::maxSamples()
{
    static int cached = -1;
    if (cached >= 0)
        return cached;
    cached = 0;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return cached;
    QOpenGLContext ctx;
    if (!ctx.create())
        return cached;
    QOffscreenSurface surface;
    surface.setFormat(ctx.format());
    surface.create();
    if (surface.isValid() && ctx.makeCurrent(&surface)) {
        GLint n = 0;
        ctx.functions()->glGetIntegerv(GL_MAX_SAMPLES, &n);
        while (ctx.functions()->glGetError() != GL_NO_ERROR) {
        }
        cached = std::max(0, int(n));
        // A software rasterizer (Mesa's llvmpipe where there is no graphics processor) draws
        // every sample on the CPU and resolves them with a full-size blit per frame: there a
        // multisampled view costs the GUI thread several times a plain one.
        const GLubyte *r = ctx.functions()->glGetString(GL_RENDERER);
        const QByteArray renderer = QByteArray(r ? reinterpret_cast<const char *>(r) : "").toLower();
        if (renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast") ||
            renderer.contains("software"))
            cached = 0;
        ctx.doneCurrent();
    }
    return cached;
}

GLWidget::GLWidget(GraphicsWindowQt *window, QWidget *parent, Qt::WindowFlags f)
    : QOpenGLWidget(parent, f), m_window(window)
{
    QSurfaceFormat fmt = QSurfaceFormat::defaultFormat();
    const osg::GraphicsContext::Traits *t = window ? window->getTraits() : nullptr;
    fmt.setDepthBufferSize(t && t->depth ? int(t->depth) : 24);
    fmt.setStencilBufferSize(t ? int(t->stencil) : 0);
    const int wanted = t ? int(t->samples) : 0;
    fmt.setSamples(wanted > 0 ? std::min(wanted, maxSamples()) : 0);
    setFormat(fmt);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GLWidget::~GLWidget()
{
    if (m_window) {
        // Free the scene's GL objects while this widget's context still exists.
        osg::ref_ptr<GraphicsWindowQt> keep(m_window);
        if (m_window->isRealized())
            m_window->close(true);
        m_window->m_widget = nullptr;
        m_window = nullptr;
    }
}

void GLWidget::initializeGL() {}

void GLWidget::setViewer(osgViewer::ViewerBase *viewer)
{
    m_viewer = viewer;
    if (viewer) {
        viewer->setReleaseContextAtEndOfFrameHint(false);
        viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        // Left to itself, a single-threaded viewer pins the thread that runs it (Qt's GUI
        // thread) to the first core, and with it every thread that thread starts afterwards
        // (video players, connects): the whole program would then share one core. The thread
        // keeps the cores it has (all, or those the program was started on with taskset).
        viewer->setUseConfigureAffinity(false);
        OpenThreads::Affinity keep;
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    keep.add(cpu);
        viewer->setProcessorAffinity(keep);
    }
    requestFrame();
}

void GLWidget::requestFrame()
{
    m_frameRequested = true;
    update();
}

bool GLWidget::frameIfNeeded()
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return false;
    osg::ref_ptr<osgViewer::ViewerBase> v;
    if (!m_viewer.lock(v))
        return false;
    if (!m_frameRequested && !v->checkNeedToDoFrame())
        return false;
    update();
    return true;
}

void GLWidget::paintGL()
{
    osg::ref_ptr<osgViewer::ViewerBase> v;
    if (!m_window || !m_viewer.lock(v))
        return;
    if (!context() || !context()->isValid()) {
        if (!m_warned)
            qWarning("globe: no GL context, the view stays empty");
        m_warned = true;
        return;
    }
    m_window->setDefaultFboId(defaultFramebufferObject());
    m_frameRequested = false;
    QElapsedTimer t;
    t.start();
    v->frame();
    m_lastFrameMs = double(t.nsecsElapsed()) / 1e6;
    ++m_frames;
}

void GLWidget::resizeGL(int w, int h)
{
    // Qt passes the size in widget (logical) pixels; the framebuffer has device pixels.
    const qreal r = devicePixelRatioF();
    w = qRound(w * r);
    h = qRound(h * r);
    if (!m_window || w <= 0 || h <= 0)
        return;
    m_window->getEventQueue()->windowResize(0, 0, w, h);
    m_window->resized(0, 0, w, h);
    m_frameRequested = true;
}

void GLWidget::setKeyboardModifiers(QInputEvent *e)
{
    using K = osgGA::GUIEventAdapter;
    const Qt::KeyboardModifiers m = e->modifiers();
    unsigned mask = 0;
    if (m & Qt::ShiftModifier) mask |= K::MODKEY_SHIFT;
    if (m & Qt::ControlModifier) mask |= K::MODKEY_CTRL;
    if (m & Qt::AltModifier) mask |= K::MODKEY_ALT;
    m_window->getEventQueue()->getCurrentEventState()->setModKeyMask(mask);
}

void GLWidget::mousePressEvent(QMouseEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    const qreal r = devicePixelRatioF();
    m_window->getEventQueue()->mouseButtonPress(float(e->localPos().x() * r), float(e->localPos().y() * r), osgButton(e->button()));
}

void GLWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    const qreal r = devicePixelRatioF();
    m_window->getEventQueue()->mouseButtonRelease(float(e->localPos().x() * r), float(e->localPos().y() * r), osgButton(e->button()));
}

void GLWidget::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    const qreal r = devicePixelRatioF();
    m_window->getEventQueue()->mouseDoubleButtonPress(float(e->localPos().x() * r), float(e->localPos().y() * r), osgButton(e->button()));
}

void GLWidget::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    const qreal r = devicePixelRatioF();
    m_window->getEventQueue()->mouseMotion(float(e->localPos().x() * r), float(e->localPos().y() * r));
}

void GLWidget::wheelEvent(QWheelEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    const int dy = e->angleDelta().y();
    if (dy == 0) {
        e->ignore();
        return;
    }
    m_window->getEventQueue()->mouseScroll(dy > 0 ? osgGA::GUIEventAdapter::SCROLL_UP : osgGA::GUIEventAdapter::SCROLL_DOWN);
}

void GLWidget::keyPressEvent(QKeyEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    if (const int k = osgKey(e))
        m_window->getEventQueue()->keyPress(k);
    else
        QOpenGLWidget::keyPressEvent(e);
}

void GLWidget::keyReleaseEvent(QKeyEvent *e)
{
    if (!m_window) return;
    setKeyboardModifiers(e);
    if (const int k = osgKey(e))
        m_window->getEventQueue()->keyRelease(k);
    else
        QOpenGLWidget::keyReleaseEvent(e);
}

// -----------------------------------------------------------------------------------------------

GraphicsWindowQt::GraphicsWindowQt(osg::GraphicsContext::Traits *traits, QWidget *parent,
                                   const QOpenGLWidget *, Qt::WindowFlags f)
    : osgViewer::GraphicsWindowEmbedded(traits)
{
    m_widget = new GLWidget(this, parent, f);
    // Events arrive in widget pixels with y down; handlers see them with y up.
    getEventQueue()->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
    if (traits && traits->width > 0 && traits->height > 0)
        m_widget->resize(traits->width, traits->height);
}

GraphicsWindowQt::~GraphicsWindowQt()
{
    if (m_widget)
        m_widget->m_window = nullptr;
}

bool GraphicsWindowQt::realizeImplementation()
{
    m_realized = !m_widget.isNull();
    return m_realized;
}

void GraphicsWindowQt::closeImplementation() { m_realized = false; }

bool GraphicsWindowQt::makeCurrentImplementation()
{
    if (!m_widget || !m_widget->context() || !m_widget->context()->isValid())
        return false;
    if (QOpenGLContext::currentContext() != m_widget->context())
        m_widget->makeCurrent();
    return true;
}

bool GraphicsWindowQt::releaseContextImplementation()
{
    return true; // Qt owns the context's binding; releasing it inside a paint would break the widget
}

void GraphicsWindowQt::resizedImplementation(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !_traits)
        return;
    _traits->x = x;
    _traits->y = y;
    _traits->width = width;
    _traits->height = height;
    for (osg::Camera *cam : getCameras()) {
        if (cam->getViewport())
            cam->getViewport()->setViewport(0, 0, width, height);
        else
            cam->setViewport(0, 0, width, height);
        double fovy, aspect, zNear, zFar;
        if (cam->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar) && std::isfinite(fovy) && fovy > 0)
            cam->setProjectionMatrixAsPerspective(fovy, double(width) / double(height), zNear, zFar);
    }
}

} // namespace globe
