/*
 * Embeds an OpenSceneGraph viewer in a Qt widget. GraphicsWindowQt is the osg graphics window; it
 * creates a GLWidget, which hosts a native OpenGL QWindow in a window container and owns the
 * QOpenGLContext. Mouse, wheel and key events from the widget or the native window are turned into
 * osgGA events on the window's queue, and each one marks input pending and schedules a frame;
 * requestFrame marks data pending instead. scheduleFrame asks the pacer (nextFrameTime) when the
 * next frame is due and arms a single-shot precise timer, and drawDueFrame checks again before
 * drawFrame creates the context lazily, makes it current on the native window, runs the viewer and
 * swaps. The widget and the window clear each other's back pointers when either is destroyed.
 */
#include "globe/GraphicsWindowQt.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QWindow>
#include <QWheelEvent>
#include <QtGlobal>

#include <osg/Camera>
#include <osgGA/EventQueue>

#include "globe/FramePacer.h"

#include <algorithm>
#include <cmath>
#include <sched.h>

#ifndef GL_MAX_SAMPLES
// Defined here when the included GL headers lack it; it is used only by the glGetIntegerv query in
// maxSamples.
#define GL_MAX_SAMPLES 0x8D57
#endif

namespace globe {

namespace {

// Left gives 1, middle 2 and right 3; any other button gives 0.
int osgButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// Named keys go through the switch, and F1 to F12 map by offset (Qt F5 gives KEY_F1 + 4).
// Otherwise a single ASCII character of text is passed as its own code. The result is 0 for
// anything else, which queueKey treats as not handled.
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
    // Empty, multi-character or non-ASCII text falls through to 0.
    if (t.size() == 1 && t.at(0).unicode() < 128)
        return t.at(0).unicode();
    return 0;
}

} // namespace

// Probes once per process with a throwaway context on an offscreen surface, and caches the result
// in a function-local static so later calls do no GL work.
int GLWidget::maxSamples()
{
    // -1 means not yet probed. The value is set to 0 before probing, so every early return (no GUI
    // application, no context, no surface) caches "no multisampling" and the probe is never
    // retried.
    static int cached = -1;
    if (cached >= 0)
        return cached;
    cached = 0;
    // Contexts and surfaces need a QGuiApplication; in a core-only application the probe is
    // skipped.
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
        // Drains the GL error queue. If the query failed, n stays 0 and the result is clamped to 0
        // samples.
        while (ctx.functions()->glGetError() != GL_NO_ERROR) {
        }
        cached = std::max(0, int(n));
        // A software rasterizer (Mesa's llvmpipe where there is no graphics processor) draws
        // every sample on the CPU and resolves them with a full-size blit per frame: there a
        // multisampled view costs the GUI thread several times a plain one.
        const GLubyte *r = ctx.functions()->glGetString(GL_RENDERER);
        // A null renderer string is treated as empty, which matches none of the software renderer
        // names.
        const QByteArray renderer = QByteArray(r ? reinterpret_cast<const char *>(r) : "").toLower();
        if (renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast") ||
            renderer.contains("software"))
            cached = 0;
        ctx.doneCurrent();
    }
    return cached;
}

// The native window the view draws into. Its input goes to the widget's one input path; it never
// takes focus (a press gives the widget focus instead).
class GLSurfaceWindow : public QWindow {
public:
    // The format (samples, depth, stencil, swap interval) is fixed here; ensureContext later
    // builds the context from this requested format.
    GLSurfaceWindow(GLWidget *owner, const QSurfaceFormat &format) : m_owner(owner)
    {
        setSurfaceType(QWindow::OpenGLSurface);
        setFormat(format);
        // Keyboard focus stays with the GLWidget; mousePressEvent below hands focus to it
        // explicitly.
        setFlags(flags() | Qt::WindowDoesNotAcceptFocus);
    }
    // Called from ~GLWidget so that events arriving later are dropped instead of reaching a
    // destroyed owner.
    void detach() { m_owner = nullptr; }

protected:
    void exposeEvent(QExposeEvent *) override
    {
        if (m_owner && isExposed())
            m_owner->surfaceExposed();
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (!m_owner)
            return;
        // Focus goes to the owner only if its policy allows click focus, so that keys then reach
        // the widget.
        if (m_owner->focusPolicy() & Qt::ClickFocus)
            m_owner->setFocus(Qt::MouseFocusReason);
        m_owner->queueMouse(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_owner)
            m_owner->queueMouse(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (m_owner)
            m_owner->queueMouse(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_owner)
            m_owner->queueMouse(e);
    }
    void wheelEvent(QWheelEvent *e) override
    {
        if (m_owner)
            m_owner->queueWheel(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Keys that are not handled are ignored so Qt can pass them on.
        if (!m_owner || !m_owner->queueKey(e))
            e->ignore();
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        if (!m_owner || !m_owner->queueKey(e))
            e->ignore();
    }

private:
    // Back pointer to the widget; null after detach.
    GLWidget *m_owner;
};

// Depth defaults to 24 when the traits are missing or ask for 0, and stencil and samples default
// to 0. Requested samples are clamped to maxSamples: 8 wanted on hardware reporting 4 gives 4, and
// any request on a software renderer gives 0.
GLWidget::GLWidget(GraphicsWindowQt *window, QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f), m_window(window)
{
    QSurfaceFormat fmt = QSurfaceFormat::defaultFormat();
    const osg::GraphicsContext::Traits *t = window ? window->getTraits() : nullptr;
    fmt.setDepthBufferSize(t && t->depth ? int(t->depth) : 24);
    fmt.setStencilBufferSize(t ? int(t->stencil) : 0);
    const int wanted = t ? int(t->samples) : 0;
    fmt.setSamples(wanted > 0 ? std::min(wanted, maxSamples()) : 0);
    fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    fmt.setSwapInterval(0); // frames are paced here, never by waiting for the display
    m_surface = new GLSurfaceWindow(this, fmt);
    // The container puts the native window into the widget hierarchy; it takes no focus and is
    // transparent for mouse events.
    m_container = QWidget::createWindowContainer(m_surface, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_container->setGeometry(rect());
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Single-shot: every frame is armed explicitly by scheduleFrame or drawDueFrame, with
    // millisecond delays.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &GLWidget::drawDueFrame);
    // Time base for pacing: now, m_lastFrameStart and the timer delays are all milliseconds of
    // this clock.
    m_clock.start();
}

// Order matters here. The timer is stopped and the native window detached first, so no callback
// reaches a half-destroyed widget. The osg window is then closed while the context still exists.
GLWidget::~GLWidget()
{
    m_frameTimer.stop();
    if (m_surface)
        m_surface->detach();
    if (m_window) {
        // Free the scene's GL objects while this widget's context still exists.
        osg::ref_ptr<GraphicsWindowQt> keep(m_window);
        if (m_window->isRealized())
            m_window->close(true);
        // Breaks the link on this side; ~GraphicsWindowQt checks m_widget before touching the
        // widget.
        m_window->m_widget = nullptr;
        m_window = nullptr;
    }
    if (m_context)
        m_context->doneCurrent();
    // The container owns the native window; the context goes after the surfaces it was used on.
    delete m_container;
    m_container = nullptr;
    m_surface = nullptr;
    delete m_context;
    delete m_offscreen;
}

// m_viewer is locked before each use, so a viewer that has been destroyed simply stops frames. The
// viewer is made to run single-threaded on the calling thread and not to release the context at
// the end of a frame, because drawFrame makes the context current itself.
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
        // The affinity handed to the viewer is the thread's current CPU set; if sched_getaffinity
        // fails, keep stays empty.
        OpenThreads::Affinity keep;
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    keep.add(cpu);
        viewer->setProcessorAffinity(keep);
    }
    m_inputPending = true; // a new scene draws at once
    scheduleFrame();
}

// Marks data pending; the pacer decides when that frame falls due.
void GLWidget::requestFrame()
{
    m_dataPending = true;
    scheduleFrame();
}

// Returns true only when a frame was scheduled; a hidden or zero-sized widget never schedules one.
bool GLWidget::frameIfNeeded()
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return false;
    return scheduleFrame();
}

// The demand combines three sources: pending input (the flag or queued osg events), continuous
// updates requested by the viewer, and pending data (the flag or the viewer's own need).
// nextFrameTime turns it into a time on m_clock, or kNoFrame. Callers have already checked
// m_window.
qint64 GLWidget::nextFrameAt(osgViewer::ViewerBase *v, qint64 now) const
{
    FrameDemand d;
    d.input = m_inputPending || !m_window->getEventQueue()->empty();
    d.animating = v->getRequestContinousUpdate();
    d.data = m_dataPending || v->checkNeedToDoFrame();
    return nextFrameTime(d, now, m_lastFrameStart, m_dataIntervalMs);
}

// Never postpones a shot that is already armed. If the timer has 5 ms left and the new delay is 20
// ms, the 5 ms shot stays; a new delay of 0 restarts it at once. After a failed context creation
// nothing is scheduled.
bool GLWidget::scheduleFrame()
{
    osg::ref_ptr<osgViewer::ViewerBase> v;
    if (!m_window || m_contextFailed || !m_viewer.lock(v))
        return false;
    const qint64 now = m_clock.elapsed();
    const qint64 at = nextFrameAt(v.get(), now);
    if (at == kNoFrame)
        return false;
    // A due time already in the past gives delay 0, which fires on the next pass of the event
    // loop.
    const int delay = int(std::max<qint64>(0, at - now));
    if (!m_frameTimer.isActive() || m_frameTimer.remainingTime() > delay)
        m_frameTimer.start(delay);
    return true;
}

// Asks the pacer again when the timer fires, because the answer may have moved. A frame still in
// the future re-arms the timer for the remainder; otherwise the frame is drawn.
void GLWidget::drawDueFrame()
{
    osg::ref_ptr<osgViewer::ViewerBase> v;
    if (!m_window || !m_viewer.lock(v) || !isVisible())
        return; // stays pending; the next exposure or request draws it
    const qint64 now = m_clock.elapsed();
    const qint64 at = nextFrameAt(v.get(), now);
    if (at == kNoFrame)
        return;
    if (at > now)
        m_frameTimer.start(int(at - now));
    else
        drawFrame(nullptr);
}

// Every input path ends here, so the next frame is scheduled promptly.
void GLWidget::inputArrived()
{
    m_inputPending = true;
    scheduleFrame();
}

void GLWidget::surfaceExposed()
{
    // The window's content is lost when it is (re)exposed: draw at once.
    m_inputPending = true;
    scheduleFrame();
}

// Creation is tried only once and failure is remembered, so the warning prints once. The offscreen
// surface lets makeContextCurrent bind the context when the native window has no platform handle.
bool GLWidget::ensureContext()
{
    if (m_context)
        return true;
    if (m_contextFailed)
        return false;
    auto *ctx = new QOpenGLContext;
    ctx->setFormat(m_surface ? m_surface->requestedFormat() : QSurfaceFormat::defaultFormat());
    if (!ctx->create()) {
        delete ctx;
        m_contextFailed = true;
        if (!m_warned)
            qWarning("globe: no GL context, the view stays empty");
        m_warned = true;
        return false;
    }
    m_context = ctx;
    m_offscreen = new QOffscreenSurface;
    m_offscreen->setFormat(m_context->format());
    m_offscreen->create();
    return true;
}

bool GLWidget::makeContextCurrent()
{
    if (!m_context)
        return false;
    // Prefers the native window and falls back to the offscreen surface when the window has no
    // handle.
    if (m_surface && m_surface->handle())
        return m_context->makeCurrent(m_surface);
    return m_offscreen && m_offscreen->isValid() && m_context->makeCurrent(m_offscreen);
}

// Refuses to re-enter (m_drawing), to draw without a viewer or native window, and to draw an
// unexposed window unless grabbing. Returns true only when v->frame() ran.
bool GLWidget::drawFrame(QImage *grab)
{
    osg::ref_ptr<osgViewer::ViewerBase> v;
    if (!m_window || m_drawing || !m_viewer.lock(v) || !m_surface || !m_surface->handle())
        return false;
    const bool exposed = m_surface->isExposed();
    if (!exposed && !grab)
        return false;
    if (!ensureContext())
        return false;
    if (!m_context->makeCurrent(m_surface)) {
        if (!m_warned)
            qWarning("globe: the GL context cannot be made current, the view stays empty");
        m_warned = true;
        return false;
    }
    // The viewer renders into Qt's default framebuffer object for this surface rather than into
    // framebuffer 0.
    m_window->setDefaultFboId(m_context->defaultFramebufferObject());
    m_drawing = true;
    // What arrives while this frame is drawn asks for the next one.
    m_inputPending = false;
    m_dataPending = false;
    // m_lastFrameStart feeds the pacer; the QElapsedTimer measures only this frame, giving
    // m_lastFrameMs.
    m_lastFrameStart = m_clock.elapsed();
    QElapsedTimer t;
    t.start();
    v->frame();
    // The read-back happens before swapBuffers, from the back buffer, at the size in the traits
    // (device pixels, as set by resizeEvent).
    if (grab) {
        const osg::GraphicsContext::Traits *tr = m_window->getTraits();
        const int w = tr ? tr->width : 0, h = tr ? tr->height : 0;
        if (w > 0 && h > 0) {
            QOpenGLExtraFunctions *f = m_context->extraFunctions();
            f->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
            f->glReadBuffer(GL_BACK);
            // RGBA rows of 4 bytes per pixel are always 4-aligned, so rows fill the QImage
            // scanlines exactly.
            f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            QImage img(w, h, QImage::Format_RGBA8888);
            f->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
            *grab = img.mirrored().convertToFormat(QImage::Format_RGB32);
            grab->setDevicePixelRatio(devicePixelRatioF());
        }
    }
    // An unexposed window is drawn only for a grab, and is not swapped.
    if (exposed)
        m_context->swapBuffers(m_surface);
    m_lastFrameMs = double(t.nsecsElapsed()) / 1e6;
    ++m_frames;
    m_drawing = false;
    emit frameDrawn();
    return true;
}

QWindow *GLWidget::surfaceWindow() const { return m_surface; }

// The image stays null when no frame could be drawn.
QImage GLWidget::grabFramebuffer()
{
    QImage img;
    drawFrame(&img);
    return img;
}

// The osg side gets the size in device pixels: an 800×600 widget at ratio 1.5 gives 1200×900. A
// zero or negative size is not passed on.
void GLWidget::resizeEvent(QResizeEvent *e)
{
    m_container->setGeometry(rect());
    QWidget::resizeEvent(e);
    // The framebuffer has device pixels.
    const qreal r = devicePixelRatioF();
    const int w = qRound(width() * r), h = qRound(height() * r);
    if (!m_window || w <= 0 || h <= 0)
        return;
    m_window->getEventQueue()->windowResize(0, 0, w, h);
    m_window->resized(0, 0, w, h);
    inputArrived();
}

// Runs before each event is queued, so the event carries the current Shift, Control and Alt state;
// other modifiers are dropped.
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

// Positions are scaled to device pixels to match the framebuffer; y stays downward, as the queue
// was told in the GraphicsWindowQt constructor. Other event types return without scheduling a
// frame.
void GLWidget::queueMouse(QMouseEvent *e)
{
    if (!m_window)
        return;
    setKeyboardModifiers(e);
    const qreal r = devicePixelRatioF();
    const float x = float(e->localPos().x() * r), y = float(e->localPos().y() * r);
    osgGA::EventQueue *q = m_window->getEventQueue();
    switch (e->type()) {
    case QEvent::MouseButtonPress: q->mouseButtonPress(x, y, osgButton(e->button())); break;
    case QEvent::MouseButtonRelease: q->mouseButtonRelease(x, y, osgButton(e->button())); break;
    case QEvent::MouseButtonDblClick: q->mouseDoubleButtonPress(x, y, osgButton(e->button())); break;
    case QEvent::MouseMove: q->mouseMotion(x, y); break;
    default: return;
    }
    inputArrived();
}

// Only the vertical delta counts, and a purely horizontal scroll is ignored so Qt can pass it on.
// Any nonzero delta gives one scroll step, whatever its size.
void GLWidget::queueWheel(QWheelEvent *e)
{
    if (!m_window)
        return;
    setKeyboardModifiers(e);
    const int dy = e->angleDelta().y();
    if (dy == 0) {
        e->ignore();
        return;
    }
    m_window->getEventQueue()->mouseScroll(dy > 0 ? osgGA::GUIEventAdapter::SCROLL_UP : osgGA::GUIEventAdapter::SCROLL_DOWN);
    inputArrived();
}

// Returns false for keys that osgKey cannot map, so callers hand them to Qt's default handling.
bool GLWidget::queueKey(QKeyEvent *e)
{
    if (!m_window)
        return false;
    setKeyboardModifiers(e);
    const int k = osgKey(e);
    if (!k)
        return false;
    if (e->type() == QEvent::KeyPress)
        m_window->getEventQueue()->keyPress(k);
    else
        m_window->getEventQueue()->keyRelease(k);
    inputArrived();
    return true;
}

// Events delivered to the widget itself take the same path as those from the native window.
void GLWidget::mousePressEvent(QMouseEvent *e) { queueMouse(e); }
void GLWidget::mouseReleaseEvent(QMouseEvent *e) { queueMouse(e); }
void GLWidget::mouseDoubleClickEvent(QMouseEvent *e) { queueMouse(e); }
void GLWidget::mouseMoveEvent(QMouseEvent *e) { queueMouse(e); }
void GLWidget::wheelEvent(QWheelEvent *e) { queueWheel(e); }

void GLWidget::keyPressEvent(QKeyEvent *e)
{
    if (!queueKey(e))
        QWidget::keyPressEvent(e);
}

void GLWidget::keyReleaseEvent(QKeyEvent *e)
{
    if (!queueKey(e))
        QWidget::keyReleaseEvent(e);
}

// -----------------------------------------------------------------------------------------------

GraphicsWindowQt::GraphicsWindowQt(osg::GraphicsContext::Traits *traits, QWidget *parent, Qt::WindowFlags f)
    : osgViewer::GraphicsWindowEmbedded(traits)
{
    // The widget keeps a raw back pointer to this window; whichever side is destroyed first clears
    // the other's pointer.
    m_widget = new GLWidget(this, parent, f);
    // Events arrive in widget pixels with y down; handlers see them with y up.
    getEventQueue()->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
    // Sizes the widget from the traits only when both dimensions are positive.
    if (traits && traits->width > 0 && traits->height > 0)
        m_widget->resize(traits->width, traits->height);
}

GraphicsWindowQt::~GraphicsWindowQt()
{
    if (m_widget)
        m_widget->m_window = nullptr;
}

// The window counts as realized only while the widget exists; the context itself is created by the
// widget on its first draw.
bool GraphicsWindowQt::realizeImplementation()
{
    m_realized = !m_widget.isNull();
    return m_realized;
}

void GraphicsWindowQt::closeImplementation() { m_realized = false; }

// Fails until the widget has created its context.
bool GraphicsWindowQt::makeCurrentImplementation()
{
    if (!m_widget || !m_widget->m_context)
        return false;
    // Inside a frame the widget has made it current on the native window already.
    if (QOpenGLContext::currentContext() == m_widget->m_context)
        return true;
    return m_widget->makeContextCurrent();
}

bool GraphicsWindowQt::releaseContextImplementation()
{
    return true; // left bound: the next frame makes it current again anyway
}

// Records the size in the traits and refits every camera. Each viewport covers the whole window,
// and a perspective projection keeps its fov and near/far but gets the new aspect (1200×900 gives
// 1.333). Orthographic or degenerate projections are left untouched.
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
