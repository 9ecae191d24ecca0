#pragma once
// The bridge between an OpenSceneGraph viewer and a Qt widget. GLWidget is a plain QWidget whose
// GL surface is a native child window (a QWindow with an OpenGL surface, embedded with
// QWidget::createWindowContainer and filling the widget); GraphicsWindowQt, an
// osgViewer::GraphicsWindowEmbedded, stands for the widget's GL context towards the viewer.
// The top-level window keeps its raster backing store: a frame presents only the view's own
// area, and repainting any other widget of the window never goes through GL.
//
// Contract:
// - Threads: everything runs on the GUI thread. The viewer must be single-threaded; it renders
//   only inside the widget's own frame, with the widget's context current on the native window.
// - Context: a QOpenGLContext owned by the widget, made the first time a frame is drawn (the
//   native window exists once the widget has been shown). When it cannot be made, or cannot be
//   made current, nothing is drawn, grabFramebuffer() gives a null image, and it is reported
//   once through qWarning.
// - Render on demand, paced: requestFrame() says the scene changed; frameIfNeeded() (call it from
//   a timer) asks the viewer whether it has something to do. The operator's input, a resize, an
//   exposure and the camera moving on its own (continuous update) draw at once; a change made
//   by data alone draws no sooner than setDataFrameInterval() after the start of the last frame
//   (FramePacer.h), and is never dropped: the next frame allowed shows the newest scene. Frames
//   are drawn from the event loop (a single-shot timer), never inside requestFrame(), and only
//   while the native window is exposed; one that cannot be drawn stays pending. An idle view
//   draws nothing.
// - grabFramebuffer() draws a frame at once, whatever the pacing, reads it back (device pixels)
//   and presents it when the window is exposed; before the widget was first shown it is null.
// - Input: mouse, wheel and key events reach the window's event queue the same way whether X
//   delivers them to the native window or they are sent to the GLWidget itself: device pixels
//   (the device-pixel ratio applied), y down, the modifiers of the event, the wheel as one scroll
//   step up or down. A press gives the GLWidget keyboard focus (click focus); the native window
//   never takes focus itself, so keys reach the GLWidget through its top-level window. The
//   viewport follows the widget's size in device pixels; a size with a zero side never reaches
//   the camera.
// - Multisampling: the traits' sample count, limited to what the GL offers (8 where available);
//   none on a software rasterizer.
// - Lifetimes: the GraphicsWindowQt is held by the camera (counted reference); the GLWidget, and
//   with it the native window and the context, by its Qt parent. Either may go first. Destroying
//   the viewer while the widget lives releases the scene's GL objects in the widget's context
//   (made current on the native window, or on an offscreen surface once that is gone).
//   Destroying the widget first closes the GraphicsWindowQt, which releases the GL objects in
//   the context before the context goes; the window then has no widget (makeCurrent fails,
//   nothing is drawn).
#include <osgViewer/GraphicsWindow>
#include <osgViewer/ViewerBase>

#include <QElapsedTimer>
#include <QImage>
#include <QInputEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QOffscreenSurface;
class QWindow;
class QOpenGLContext;

namespace globe {

class GraphicsWindowQt;
class GLSurfaceWindow;

class GLWidget : public QWidget {
    Q_OBJECT
public:
    explicit GLWidget(GraphicsWindowQt *window, QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~GLWidget() override;

    GraphicsWindowQt *getGraphicsWindow() const { return m_window; }
    // The viewer this widget renders (kept by observer; its context is left bound after frames).
    void setViewer(osgViewer::ViewerBase *viewer);
    osgViewer::ViewerBase *getViewer() const { return m_viewer.get(); }

    // The scene changed (data): one frame, paced by the data frame interval.
    void requestFrame();
    // True when the viewer or a request wants a frame (drawn now or at the time the pacing allows).
    bool frameIfNeeded();
    // Shortest time between the start of the last frame and a frame asked for by data alone,
    // milliseconds; 0 (the default) draws those at once too.
    void setDataFrameInterval(int ms) { m_dataIntervalMs = ms; }
    int dataFrameInterval() const { return m_dataIntervalMs; }
    // Frames drawn so far.
    quint64 frameCount() const { return m_frames; }
    // Milliseconds spent drawing and presenting the last frame.
    double lastFrameMs() const { return m_lastFrameMs; }
    // Draws a frame now and returns it (see the contract).
    QImage grabFramebuffer();
    // The native window the view draws into (a child of this widget's top-level window once shown).
    QWindow *surfaceWindow() const;

    // Largest multisample count worth using with the GL of this machine: what it offers; 0 when
    // it offers none, there is no GL, or the GL is a software rasterizer; probed once.
    static int maxSamples();

signals:
    // After every frame drawn (the scene as drawn is the scene as it is now).
    void frameDrawn();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    friend class GraphicsWindowQt;
    friend class GLSurfaceWindow;
    // The one path of input into the event queue, for both the widget's and the window's events.
    void queueMouse(QMouseEvent *e);
    void queueWheel(QWheelEvent *e);
    bool queueKey(QKeyEvent *e);
    void setKeyboardModifiers(QInputEvent *e);
    void inputArrived();
    void surfaceExposed();
    // When the next frame may start on m_clock (kNoFrame: nothing asks), from what is pending,
    // the viewer's own needs and the pacing.
    qint64 nextFrameAt(osgViewer::ViewerBase *v, qint64 now) const;
    // Arms the frame timer for that time; true when a frame is wanted.
    bool scheduleFrame();
    void drawDueFrame();
    bool drawFrame(QImage *grab);
    bool ensureContext();
    bool makeContextCurrent();

    GraphicsWindowQt *m_window; // cleared when the window goes
    osg::observer_ptr<osgViewer::ViewerBase> m_viewer;
    GLSurfaceWindow *m_surface = nullptr; // owned by m_container
    QWidget *m_container = nullptr;       // child; fills this widget
    QOpenGLContext *m_context = nullptr;
    QOffscreenSurface *m_offscreen = nullptr; // for releasing GL objects without the window
    bool m_contextFailed = false;
    bool m_warned = false;
    bool m_drawing = false;
    bool m_inputPending = true; // the first frame draws at once
    bool m_dataPending = false;
    int m_dataIntervalMs = 0;
    QTimer m_frameTimer;
    QElapsedTimer m_clock;
    qint64 m_lastFrameStart = -1;
    quint64 m_frames = 0;
    double m_lastFrameMs = 0;
};

class GraphicsWindowQt : public osgViewer::GraphicsWindowEmbedded {
public:
    // Builds the GLWidget (hidden, with the given parent) on these traits.
    GraphicsWindowQt(osg::GraphicsContext::Traits *traits, QWidget *parent = nullptr,
                     Qt::WindowFlags f = Qt::WindowFlags());

    GLWidget *getGLWidget() const { return m_widget.data(); }

    bool valid() const override { return !m_widget.isNull(); }
    bool realizeImplementation() override;
    bool isRealizedImplementation() const override { return m_realized; }
    void closeImplementation() override;
    bool makeCurrentImplementation() override;
    bool releaseContextImplementation() override;
    void swapBuffersImplementation() override {} // the widget presents after the frame
    // Viewports follow the size; a perspective projection keeps its field of view and takes the
    // new aspect ratio. Sizes with a zero side are ignored.
    void resizedImplementation(int x, int y, int width, int height) override;

protected:
    ~GraphicsWindowQt() override;

private:
    friend class GLWidget;
    QPointer<GLWidget> m_widget;
    bool m_realized = false;
};

} // namespace globe
