#pragma once
// The 3-D map: a globe view of the world from "earth/Globra.earth" (next to the binary), with the sun's light, the
// camera manipulator, the coordinate readout, the control bar and the named placemarks.
//
// Two map widgets exist at most: the main window builds one in each map host at the host's first
// resize. The two earth graphs are read ahead by one background thread (startEarthPreload, at
// start-up); the first widget built joins that thread and takes the first graph, the second takes
// the second. A widget that finds no graph (no preload, a third widget, an unreadable earth file
// or one without a map) stays empty and logs why.
//
// Rendering runs on the GUI thread in the GL child widget (a native window of its own, see
// globe/GraphicsWindowQt.h). A 10 ms timer runs while the widget is shown and draws a frame only
// when something changed (camera or animation moving, input, scene changes, resize); an idle or
// hidden map draws nothing. The operator's input and the camera's own movement draw at that full
// rate; changes made by data alone (aircraft, track, sector, target, placemarks) draw at most
// every kDataFrameIntervalMs, and the frame then drawn shows the newest of them.
//
// Interaction (all on the GUI thread, in the view's event traversal or Qt event handling): the
// readout shows the point under the mouse; a left press on the globe sends geo-track for the
// point under it and the release ends the command; a right click opens the locate panel (geo
// guide, geo track and the marker circle for typed values); the locate-target control flies to
// the target. Commands go out through the command link the main window sets
// (setCommandLink); without one nothing is sent.
#include <QHash>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <osg/Camera>
#include <osg/Group>
#include <osg/ref_ptr>
#include <osgViewer/Viewer>

#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include <globe/AnnotationPicker.h>
#include <globe/Color.h>
#include <globe/Controls.h>
#include <globe/FeatureNode.h>
#include <globe/ModelNode.h>
#include <globe/GraphicsWindowQt.h>
#include <globe/MapNode.h>
#include <globe/PlaceNode.h>
#include <globe/Sky.h>

#include <functional>

#include "MyEarthManipulator.h"
#include "ScaleBar.h"
#include "TrackLine.h"
#include "common_dlg.h"
#include "ui_MyLocateDialogUi.h"

// The preloaded earth graphs (an empty reference for a failed read), in the order read.
extern QVector<osg::ref_ptr<osg::Node>> g_earth_nodes;
// The preload thread; joined by the first map widget built, or at shutdown.
extern std::shared_ptr<std::thread> g_earth_preload_thread;
// Map widgets built so far: the index of the next graph to take.
extern int g_map_instance_count;

// Click handler of an on-map control: tells the map widget the control's name.
class TypedFields;

class handler_control : public globe::ControlEventHandler
{
public:
    explicit handler_control(std::function<void(const std::string&)> onClickFn) : m_fn(std::move(onClickFn)) {}
    void onClick(globe::Control* control, const osg::Vec2f& pos, int buttonMask) override;

private:
    std::function<void(const std::string&)> m_fn;
};

// Pick callback of the map: asks the map widget whether to pick for an event (on_viewer) and
// notes a hit on an annotation as the start of a drag (g_map_dragging).
class handler_pick : public globe::AnnotationPickHandler::Callback
{
public:
    explicit handler_pick(std::function<bool(const osgGA::GUIEventAdapter&)> fn) : m_fn(std::move(fn)) {}
    void onHit(globe::AnnotationNode* node) override;
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter& aa) override;

private:
    std::function<bool(const osgGA::GUIEventAdapter&)> m_fn;
};

// What the map needs of the payload link; the main window fills it in. An empty function sends
// nothing.
struct MapCommandLink {
    // Sends a command with its data block for an input of the map (a press on the globe, a
    // panel button), which holds it (in periodic mode it rides in the fixed frame) until stop.
    std::function<void(const void* holder, uint8_t code, const uint8_t* data, int len)> sendData;
    // Ends the command `code` that `holder` started (nothing when it no longer runs).
    std::function<void(const void* holder, uint8_t code)> stop;
};

class QMapWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QMapWidget(QWidget* parent = nullptr);
    ~QMapWidget() override;

    // Starts the background read of the two earth graphs (once; later calls do nothing).
    static void startEarthPreload();
    // The preload thread's body.
    static void preloadEarthFiles();
    // Waits for the preload thread if it still runs and drops the graphs no widget took. Run at
    // application shutdown (registered by startEarthPreload), safe to call any time.
    static void joinEarthPreload();

    // Adds a named placemark to the annotation group and returns it (null on an empty map). The
    // name "Target" takes the target icon, every other name the placemark icon.
    globe::PlaceNode* addPlace(double lon, double lat, const std::string& name);
    // A click on an on-map control: "locate_target" flies the view to the target.
    void on_control_click(const std::string& name);
    // Flies the view to look straight down at a point from 2 km, over 5 s.
    void flyTo(double lon, double lat, double alt);

    // The payload link's senders for the geo commands and their stop.
    void setCommandLink(MapCommandLink link) { m_link = std::move(link); }
    // What the station floats over its windows (panes, edge buttons: windows of their own that
    // take the clicks where they lie), as rectangles in global coordinates, asked at every frame
    // tick: the on-map controls keep out of them (the control bar at the top left, the readout
    // at the bottom left, the scale bar below the control bar).
    void setCoverProvider(std::function<QVector<QRect>()> provider) { m_coverProvider = std::move(provider); }
    // Every input event of the view that reaches the picker: the readout on moves, the locate
    // panel on a right release, geo-track on a left press on the globe and its stop on the left
    // release. True asks the picker to pick at the event's position (left-button events other
    // than the release).
    bool on_viewer(const osgGA::GUIEventAdapter& ea);
    // The point of the globe under a window position (GL pixels, origin bottom-left): longitude,
    // latitude and the terrain's height there. False off the globe.
    bool pointUnder(float x, float y, double& lon, double& lat, double& alt) const;
    // Replaces the marker by a teal circle of `radius` metres with a placemark at its centre.
    void addFlag(double lon, double lat, int radius);
    // The locate panel's close button.
    void hidePanelLambda();
    // The locate panel (null on an empty map) and its widgets.
    common_dlg* locatePanel() const { return m_locateDlg.data(); }
    // The locate panel's line edits, every one a number read through this.
    TypedFields* locateFields() const { return m_typedFields; }

    // The payload's target from telemetry: a changed longitude or latitude moves the "Target"
    // placemark (the altitude is not shown). An unchanged position changes nothing.
    void setTargetPosition(double lon, double lat, int alt);
    // Replaces the "Target" placemark by one at the stored target position.
    void updateTarget();
    // The carrier aircraft from the navigation unit: model, track, follow, then the heading
    // sector (30 degrees wide, 200 to 400 m ahead) and its 300 m centre line.
    void updateAircraft(double lon, double lat, double alt, float heading);
    // Track and model: a position with a NaN part is ignored; a repeated position changes
    // nothing; a new one extends the track, moves and turns the model and, with "plane center"
    // ticked, moves the view's focal point there at once.
    void updatePlane(double lon, double lat, double alt, float heading);
    // The sector polygon and centre line for a centre, heading and field of view (degrees) and
    // a near and far distance (metres). The nodes are made once and refilled afterwards; a
    // footprint equal to the one drawn changes nothing and asks for no frame.
    void updateFootprint(const osg::Vec3d& centre, double heading, double fov, double near, double far);
    // Great-circle step on a sphere of 6378137 m: (lon, lat, alt) of the point `distance` metres
    // from (lon, lat) along `bearing` (degrees from north); the longitude wrapped into -180..180
    // once, the altitude passed through.
    static osg::Vec3d destinationPoint(double lon, double lat, double alt, double bearing, double distance);
    // The sector's corners A, B, C, D (near-left, far-left, far-right, near-right).
    static std::vector<osg::Vec3d> sectorCorners(const osg::Vec3d& centre, double heading, double fov, double near,
                                                 double far);
    // A translucent yellow area draped on the ground, added to the root.
    globe::FeatureNode* makePolygonNode(const std::vector<osg::Vec3d>& points);
    // A line through the points' own heights (rhumb-line edges), `width` metres wide; unattached.
    osg::ref_ptr<globe::FeatureNode> makeLineNode(const std::vector<osg::Vec3d>& points, const osg::Vec4f& colour,
                                                  float width);

    double targetLon() const { return m_targetLon; }
    double targetLat() const { return m_targetLat; }

    // True when the widget holds a map (a graph with a map node) and draws it.
    bool hasMap() const { return m_mapNode.valid(); }
    globe::GLWidget* glWidget() const;
    // Schedules one frame (after a scene change made from outside the view's own handlers).
    void requestFrame();

    static constexpr int kFrameIntervalMs = 10;
    // Shortest time between frames drawn for data alone (a 100 Hz aircraft position would
    // otherwise ask for a hundred frames a second).
    static constexpr int kDataFrameIntervalMs = 100;
    static constexpr double kFlyInSeconds = 5.0;
    static constexpr double kFlyInRadii = 7.0;

protected:
    void timerEvent(QTimerEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    void initMap();
    void initViewer();
    void initManipulator();
    void initSky();
    void initLocatePanel();
    void showLocatePanel();
    // Sends the typed point as `code`, held by the panel button `button`.
    void sendTypedGeo(uint8_t code, const QObject* button);
    void placeTypedFlag();
    // Places the on-map controls out of what covers the map now (m_covered).
    void keepControlsClear();
    void placeControls();
    // Sends a command that `holder` (this widget for a press on the globe, or a panel button)
    // holds until stopCommand.
    void sendCommand(const void* holder, uint8_t code, const uint8_t* data, int len);
    // Ends what `holder` holds, if anything.
    void stopCommand(const void* holder);

public:
    // The scale bar at the top centre of the view, re-measured on wheel and key events.
    void initScaleBar(globe::MapNode* mapNode, osgViewer::View* view);

public:
    // Members, in declaration order. Public: the map's other parts and the tests read them.
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    osg::ref_ptr<osg::Group> m_root;
    osg::ref_ptr<osg::Camera> m_camera;
    osg::ref_ptr<osg::Node> m_earthNode;
    osg::ref_ptr<globe::MapNode> m_mapNode;
    osg::ref_ptr<MyEarthManipulator> m_manipulator;
    globe::SkyNode* m_sky = nullptr;
    int m_frameTimerId = 0;
    globe::LabelControl* m_readout = nullptr;
    // The locate panel: a child of the main window (destroyed with it), or this widget's own
    // window when there is no main window.
    QPointer<common_dlg> m_locateDlg;
    // The locate panel's typed numbers.
    TypedFields* m_typedFields = nullptr;
    Ui_MyLocateDialogUi m_locateUi{};
    double m_targetLon = 112.44;
    double m_targetLat = 33.75;
    osg::ref_ptr<osg::Group> m_annotations;
    // The picker, an event handler of the view (which owns it).
    globe::AnnotationPickHandler* m_picker = nullptr;
    bool m_leftPressed = false;
    // The commands held now: by the press on the globe (key: this widget) and by the locate
    // panel's buttons; code per holder.
    QHash<const void*, int> m_heldCodes;
    osg::ref_ptr<osg::Group> m_flagGroup;
    double m_pickLon = std::nan("");
    double m_pickLat = std::nan("");
    double m_pickAlt = std::nan("");
    globe::CheckBoxControl* m_planeCenter = nullptr;
    // The top-left bar (locate target, "plane center") and the scale bar's box; owned by the
    // view's control canvas.
    globe::HBox* m_controlBar = nullptr;
    globe::HBox* m_scaleBox = nullptr;
    // What covered the map (canvas pixels) and the canvas size at the last placement.
    QVector<QRect> m_covered;
    QSize m_coveredCanvas;
    // Target, aircraft and heading sector.
    std::vector<globe::PlaceNode*> m_targetNodes;
    globe::ModelNode* m_planeModel = nullptr;
    osg::Vec3d m_lastPlanePos{std::nan(""), std::nan(""), std::nan("")};
    // Every accepted position in arrival order; the drawn line is the bounded m_trackLine.
    std::vector<osg::Vec3d> m_trackPoints;
    TrackLine m_trackLine;
    // One line node per piece of m_trackLine, in order (children of m_root).
    std::vector<globe::FeatureNode*> m_trackNodes;
    globe::FeatureNode* m_headingLineNode = nullptr;
    globe::FeatureNode* m_sectorNode = nullptr;
    osg::ref_ptr<ScaleBar> m_scaleBar;
    // Frame-timer ticks seen while shown (for the frame-rate figures and tests).
    quint64 m_frameTicks = 0;

    static constexpr double kSectorFov = 30.0;
    static constexpr double kSectorNear = 200.0;
    static constexpr double kSectorFar = 400.0;

private:
    void drawTrack();
    MapCommandLink m_link;
    std::function<QVector<QRect>()> m_coverProvider;

};
