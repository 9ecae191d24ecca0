#pragma once
// The bridge between an OpenSceneGraph viewer and a Qt widget: a QOpenGLWidget (GLWidget) whose
// GL context an osgViewer::GraphicsWindowEmbedded (GraphicsWindowQt) stands for.
//
// Contract:
// - The viewer must be single-threaded and live on the GUI thread; it renders only inside
//   GLWidget::paintGL, i.e. when Qt has made the widget's context current. Nothing renders
//   before the widget is shown and its context exists; a widget whose context cannot be made
//   renders nothing (and reports it once through qWarning).
// - Render on demand: requestFrame() schedules one frame; frameIfNeeded() (call it from a timer)
//   schedules one only when the viewer has something to do (queued input, a redraw or continuous
//   update requested by the manipulator or the scene) or a frame was requested. An idle view
//   draws nothing.
// - Mouse, wheel and key events go to the window's event queue in device pixels (the widget's
//   device-pixel ratio applied); the viewport follows the widget's size in device pixels. A size
//   with a zero side never reaches the camera.
// - Multisampling: the traits' sample count, limited to what the GL offers (8 where available).
// - Lifetimes: the GraphicsWindowQt is held by the camera (counted reference); the GLWidget by its
//   Qt parent. Either may go first: the window then has no widget (makeCurrent fails, nothing is
//   drawn) or the widget no window. Destroying the viewer while the widget lives releases the
//   GL objects in the widget's context.
#include <osgViewer/GraphicsWindow>
#include <osgViewer/ViewerBase>

#include <QInputEvent>
#include <QOpenGLWidget>
#include <QPointer>

namespace globe {

class GraphicsWindowQt;

class GLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GLWidget(GraphicsWindowQt *window, QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~GLWidget() override;

    GraphicsWindowQt *getGraphicsWindow() const { return m_window; }
    // The viewer this widget renders (kept by observer; its context is left bound after frames).
    void setViewer(osgViewer::ViewerBase *viewer);
    osgViewer::ViewerBase *getViewer() const { return m_viewer.get(); }

    void requestFrame();
    // True when a frame was scheduled.
    bool frameIfNeeded();
    // Frames drawn so far.
    quint64 frameCount() const { return m_frames; }
    // Milliseconds spent in the viewer's last frame.
    double lastFrameMs() const { return m_lastFrameMs; }

    // Largest multisample count worth using with the GL of this machine: what it offers; 0 when
    // it offers none, there is no GL, or the GL is a software rasterizer; probed once.
    static int maxSamples();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    friend class GraphicsWindowQt;
    void setKeyboardModifiers(QInputEvent *e);
    GraphicsWindowQt *m_window; // cleared when the window goes
    osg::observer_ptr<osgViewer::ViewerBase> m_viewer;
    bool m_frameRequested = true;
    bool m_warned = false;
    quint64 m_frames = 0;
    double m_lastFrameMs = 0;
};

class GraphicsWindowQt : public osgViewer::GraphicsWindowEmbedded {
public:
    // Builds the GLWidget (hidden, with the given parent) on these traits.
    GraphicsWindowQt(osg::GraphicsContext::Traits *traits, QWidget *parent = nullptr,
                     const QOpenGLWidget *shareWidget = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    GLWidget *getGLWidget() const { return m_widget.data(); }

    bool valid() const override { return !m_widget.isNull(); }
    bool realizeImplementation() override;
    bool isRealizedImplementation() const override { return m_realized; }
    void closeImplementation() override;
    bool makeCurrentImplementation() override;
    bool releaseContextImplementation() override;
    void swapBuffersImplementation() override {} // Qt presents the widget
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
