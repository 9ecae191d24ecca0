#include "QMapWidget.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QtDebug>
#include <climits>

#include <osg/GraphicsContext>
#include <osg/Material>
#include <osg/Program>
#include <osg/Viewport>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include "ControlSpot.h"
#include "LocateInput.h"
#include "MyMessageBox.h"
#include "QMyCmdBtn.h"
#include "QMyEvent.h"
#include "app_hooks.h"
#include "link_frames.h"
#include "station_files.h"
#include "typed_fields.h"

QVector<osg::ref_ptr<osg::Node>> g_earth_nodes;
std::shared_ptr<std::thread> g_earth_preload_thread;
int g_map_instance_count = 0;

namespace {
// The map's files, found next to the binary (EarthPath).
const char kEarthFile[] = "earth/Globra.earth";
const char kLocateImage[] = "earth/locate_target.png";
const char kPlacemarkIcon[] = "earth/placemark32.png";
const char kTargetIcon[] = "earth/target.png";
// Which point of an icon stands on its place (fractions of the 32-pixel image from its bottom
// left): the placemark is a pin whose tip is two pixels above the image's bottom edge; the target
// symbol is centred.
const osg::Vec2f kPlacemarkAnchor(0.5f, 2.f / 32.f);
const osg::Vec2f kTargetAnchor(0.5f, 0.5f);
// The aircraft: drone.osgb scaled by 10 on every axis through the scale pseudo-loader.
const char kAircraftModel[] = "earth/drone.osgb";
const char kAircraftScale[] = ".10.scale";
constexpr int kPreloadCount = 2;
// The earth file as the preload thread reads it, resolved before the thread starts.
std::string g_earthFilePath;

std::string EarthPath(const char* relative)
{
    return station_files::path(QLatin1String(relative)).toStdString();
}
// Room kept free at a map's left edge: the main window's status-pane button (about 21 px wide,
// 2 px in) stands there over a map that fills the video area's left side.
constexpr float kEdgeButtonClear = 28.f;
// The coordinate readout: the width its longest text takes, and its lift off the bottom edge.
constexpr int kReadoutRoom = 400;
constexpr int kReadoutLift = 10;

struct NamedPlace {
    const char* name;
    double lon, lat;
};
const NamedPlace kNamedPlaces[] = {
    {"Tokyo", 139.75, 35.68},
    {"New Orleans", -90.25, 29.98},
    {"Miami", -80.28, 25.82},
    {"ShenZhen", 113.9, 22.54},
};
}

void handler_pick::onHit(globe::AnnotationNode*)
{
    g_map_dragging = true;
    qDebug("drag begin");
}

bool handler_pick::accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&)
{
    return m_fn ? m_fn(ea) : false;
}

void handler_control::onClick(globe::Control* control, const osg::Vec2f&, int)
{
    if (m_fn && control)
        m_fn(control->getName());
}

void QMapWidget::startEarthPreload()
{
    if (g_earth_preload_thread)
        return;
    // The osgDB registry (where the earth-file reader is registered) is set up on this thread.
    (void)osgDB::Registry::instance();
    g_earthFilePath = EarthPath(kEarthFile);
    g_earth_preload_thread = std::make_shared<std::thread>(&QMapWidget::preloadEarthFiles);
    if (QCoreApplication::instance())
        qAddPostRoutine(&QMapWidget::joinEarthPreload);
}

void QMapWidget::preloadEarthFiles()
{
    for (int i = 0; i < kPreloadCount; ++i) {
        osg::ref_ptr<osg::Node> node = osgDB::readRefNodeFile(g_earthFilePath, osgDB::Registry::instance()->getOptions());
        g_earth_nodes.append(node);
    }
}

void QMapWidget::joinEarthPreload()
{
    if (g_earth_preload_thread && g_earth_preload_thread->joinable())
        g_earth_preload_thread->join();
    // Graphs no widget took go now, while the libraries they use are all still there.
    for (osg::ref_ptr<osg::Node>& n : g_earth_nodes)
        n = nullptr;
}

QMapWidget::QMapWidget(QWidget* parent)
    : QWidget(parent)
{
    if (g_earth_preload_thread && g_earth_preload_thread->joinable())
        g_earth_preload_thread->join();
    const int index = g_map_instance_count++;
    if (index < g_earth_nodes.size())
        m_earthNode = g_earth_nodes.at(index);
    else
        qWarning("map: no earth graph for map widget %d (preload not started or all taken); the map stays empty",
                 index + 1);
    initMap();
    // The first frame is drawn once the GL widget is shown and has its context.
    requestFrame();
}

QMapWidget::~QMapWidget()
{
    if (m_frameTimerId) {
        killTimer(m_frameTimerId);
        m_frameTimerId = 0;
    }
    // A GL widget that never joined this widget (no resize came) has no Qt parent to end it.
    if (globe::GLWidget* gl = glWidget())
        if (!gl->parentWidget())
            delete gl;
    // The locate panel is the main window's child when there is one; else it is ours.
    if (m_locateDlg && !m_locateDlg->parent())
        delete m_locateDlg.data();
    // References go in the reverse order of declaration; the viewer's end frees the GL objects in
    // the GL widget's context, which still exists (a child, destroyed after this body).
    m_scaleBar = nullptr;
    m_trackNodes.clear();
    m_sectorNode = nullptr;
    m_headingLineNode = nullptr;
    m_planeModel = nullptr;
    m_targetNodes.clear();
    m_planeCenter = nullptr;
    m_flagGroup = nullptr;
    m_picker = nullptr;
    m_annotations = nullptr;
    m_locateDlg = nullptr;
    m_readout = nullptr;
    m_sky = nullptr;
    m_manipulator = nullptr;
    m_mapNode = nullptr;
    m_earthNode = nullptr;
    m_camera = nullptr;
    m_root = nullptr;
    m_viewer = nullptr;
}

globe::GLWidget* QMapWidget::glWidget() const
{
    if (!m_camera)
        return nullptr;
    auto* gw = dynamic_cast<globe::GraphicsWindowQt*>(m_camera->getGraphicsContext());
    return gw ? gw->getGLWidget() : nullptr;
}

void QMapWidget::requestFrame()
{
    if (globe::GLWidget* gl = glWidget())
        gl->requestFrame();
}

void QMapWidget::initMap()
{
    m_mapNode = globe::MapNode::findMapNode(m_earthNode.get());
    if (!m_mapNode) {
        if (m_earthNode)
            qWarning("map: %s holds no map; the map stays empty", kEarthFile);
        else if (g_map_instance_count <= g_earth_nodes.size())
            qWarning("map: cannot read %s; the map stays empty", kEarthFile);
        return;
    }
    initViewer();
    initManipulator();

    // Coordinate readout, bottom left (filled as the mouse moves over the globe).
    globe::ControlCanvas* canvas = globe::ControlCanvas::get(m_viewer.get());
    m_readout = new globe::LabelControl("", 18.f, osg::Vec4f(1, 1, 1, 1));
    m_readout->setFontSize(13.f);
    m_readout->setHorizAlign(globe::ALIGN_LEFT);
    m_readout->setVertAlign(globe::ALIGN_BOTTOM);
    m_readout->setMargin(globe::Gutter(0.f, 0.f, float(kReadoutLift), 0.f));
    m_readout->setBackColor(osg::Vec4f(0.f, 0.f, 0.f, 0.2f));
    canvas->addControl(m_readout);

    // Control bar: locate-target image, "plane center" check box and its label.
    osg::ref_ptr<globe::HBox> bar = new globe::HBox;
    bar->setChildVertAlign(globe::ALIGN_CENTER);
    bar->setMargin(globe::Gutter(0.f, 0.f, 0.f, kEdgeButtonClear));
    canvas->addControl(bar.get());
    m_controlBar = bar.get();
    const std::string locatePath = EarthPath(kLocateImage);
    if (osg::ref_ptr<globe::ImageControl> locate = globe::ImageControl::fromFile(locatePath)) {
        locate->setName("locate_target");
        locate->addEventHandler(new handler_control([this](const std::string& name) { on_control_click(name); }));
        bar->addControl(locate.get());
    } else {
        qWarning("map: cannot read %s; the map has no locate control", locatePath.c_str());
    }
    m_planeCenter = new globe::CheckBoxControl(false);
    bar->addControl(m_planeCenter);
    bar->addControl(new globe::LabelControl("plane center", 18.f, osg::Vec4f(1, 1, 1, 1)));

    initLocatePanel();

    m_annotations = new osg::Group;
    m_annotations->setName("annotations");
    m_mapNode->addChild(m_annotations.get());
    for (const NamedPlace& p : kNamedPlaces)
        addPlace(p.lon, p.lat, p.name);

    // The picker: every input event of the view goes to on_viewer, which says when to pick.
    m_picker = new globe::AnnotationPickHandler(
        new handler_pick([this](const osgGA::GUIEventAdapter& ea) { return on_viewer(ea); }));
    m_viewer->addEventHandler(m_picker);

    initScaleBar(m_mapNode.get(), m_viewer.get());
}

void QMapWidget::initLocatePanel()
{
    m_locateDlg = new common_dlg(qobject_cast<QWidget*>(g_main_window.load()));
    m_locateUi.setupUi(m_locateDlg);
    m_locateDlg->setDragWidget(m_locateUi.widget_30);
    m_locateUi.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_locateUi.toolButton, &QToolButton::clicked, this, [this] { hidePanelLambda(); });
    m_locateUi.edit_alt->setValidator(new QDoubleValidator(-999999999.999999, 999999999.999999, 1, this));
    m_locateUi.edit_lng->setValidator(new QDoubleValidator(-180, 180, 7, this));
    m_locateUi.edit_lat->setValidator(new QDoubleValidator(-90, 90, 7, this));
    // Their press and release come to this widget's event handler.
    for (QMyCmdBtn* b : {m_locateUi.btn_geo_guid, m_locateUi.btn_geo_track, m_locateUi.btn_flag})
        b->setCommand(0, this);
    // The typed point and the marker's radius in whole metres; refusals are told over the panel.
    using typed::Rule;
    const Ui_MyLocateDialogUi& u = m_locateUi;
    m_typedFields = new TypedFields(m_locateDlg);
    m_typedFields->add(u.edit_lng, u.label_3, Rule::Longitude(), {u.btn_geo_guid, u.btn_geo_track, u.btn_flag});
    m_typedFields->add(u.edit_lat, u.label_4, Rule::Latitude(), {u.btn_geo_guid, u.btn_geo_track, u.btn_flag});
    m_typedFields->add(u.edit_alt, u.label_5, Rule::Altitude(), {u.btn_geo_guid, u.btn_geo_track});
    // A marker's radius on the globe: at least a metre, at most half the way round it.
    m_typedFields->add(u.edit_radius, u.label_6, Rule::Setting(1, 20000000, " m"), {u.btn_flag});
}

void QMapWidget::hidePanelLambda()
{
    if (m_locateDlg)
        m_locateDlg->hide();
}

void QMapWidget::showLocatePanel()
{
    m_locateUi.retranslateUi(m_locateDlg);
    m_locateDlg->show();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    m_locateDlg->move(topLeft.x() + (width() - m_locateDlg->width()) / 2,
                      topLeft.y() + (height() - m_locateDlg->height()) / 2);
    // The last point picked; an exact 0, or no point picked yet, leaves a field empty.
    m_locateUi.edit_alt->setText(locate::EditText(m_pickAlt, 1));
    m_locateUi.edit_lat->setText(locate::EditText(m_pickLat, 7));
    m_locateUi.edit_lng->setText(locate::EditText(m_pickLon, 7));
}

bool QMapWidget::pointUnder(float x, float y, double& lon, double& lat, double& alt) const
{
    osg::Vec3d world;
    if (!m_mapNode || !m_mapNode->getTerrain() ||
        !m_mapNode->getTerrain()->getWorldCoordsUnderMouse(m_viewer.get(), x, y, world))
        return false;
    double h = 0.0;
    m_mapNode->getEllipsoid().worldToGeodetic(world, lon, lat, h);
    // The point lies on the terrain: its height is the terrain's there (the ray meets the
    // surface, so what the conversion gives besides is rounding).
    alt = m_mapNode->getTerrain()->getHeight(lon, lat);
    return std::isfinite(lon) && std::isfinite(lat) && std::isfinite(alt);
}

bool QMapWidget::on_viewer(const osgGA::GUIEventAdapter& ea)
{
    using E = osgGA::GUIEventAdapter;
    const int type = ea.getEventType();
    if (type == E::MOVE) {
        double lon, lat, alt;
        if (pointUnder(ea.getX(), ea.getY(), lon, lat, alt)) {
            m_pickLon = lon;
            m_pickLat = lat;
            m_pickAlt = alt;
            if (m_readout)
                m_readout->setText(locate::ReadoutText(lon, lat, alt).toStdString());
        }
    }
    if (type == E::RELEASE && ea.getButton() == E::RIGHT_MOUSE_BUTTON && m_locateDlg && !m_locateDlg->isVisible())
        showLocatePanel();

    if (ea.getButton() == E::LEFT_MOUSE_BUTTON) {
        if (type == E::PUSH) {
            m_leftPressed = true;
            // The point under the press itself: a press off the globe sends nothing, whatever
            // was picked before, and a press never sends a point it has not found.
            double lon, lat, alt;
            uint8_t block[12];
            if (!pointUnder(ea.getX(), ea.getY(), lon, lat, alt)) {
                qWarning("map: press off the globe: no geo-track sent");
                return true;
            }
            m_pickLon = lon;
            m_pickLat = lat;
            m_pickAlt = alt;
            if (m_readout)
                m_readout->setText(locate::ReadoutText(lon, lat, alt).toStdString());
            if (BuildGeoPoint(lon, lat, alt, block) != GeoField::None) {
                qWarning("map: the point under the press does not fit the geo-track fields: nothing sent");
                return true;
            }
            sendCommand(this, CMD_GEO_TRACK, block, 12);
            return true;
        }
        if (type == E::RELEASE) {
            if (m_leftPressed && g_map_dragging)
                qDebug("drag end");
            m_leftPressed = false;
            g_map_dragging = false;
            stopCommand(this);
            return false;
        }
        return true;
    }
    if (type == E::DRAG && g_map_dragging)
        qDebug("drag ing");
    return false;
}

void QMapWidget::sendCommand(const void* holder, uint8_t code, const uint8_t* data, int len)
{
    if (!m_link.sendData) {
        qWarning("map: no command link: command 0x%02x not sent", code);
        return;
    }
    m_link.sendData(holder, code, data, len);
    m_heldCodes.insert(holder, code);
}

void QMapWidget::stopCommand(const void* holder)
{
    const int code = m_heldCodes.take(holder);
    if (code != 0 && m_link.stop)
        m_link.stop(holder, uint8_t(code));
}

void QMapWidget::sendTypedGeo(uint8_t code, const QObject* button)
{
    double lon = 0, lat = 0, alt = 0;
    uint8_t block[12];
    if (m_typedFields->readAll({{m_locateUi.edit_lng, &lon}, {m_locateUi.edit_lat, &lat}, {m_locateUi.edit_alt, &alt}})
        && BuildGeoPoint(lon, lat, alt, block) == GeoField::None)
        sendCommand(button, code, block, 12);
}

void QMapWidget::placeTypedFlag()
{
    double lon = 0, lat = 0, radius = 0;
    if (m_typedFields->readAll({{m_locateUi.edit_lng, &lon}, {m_locateUi.edit_lat, &lat}, {m_locateUi.edit_radius, &radius}}))
        addFlag(lon, lat, int(radius));
}

void QMapWidget::addFlag(double lon, double lat, int radius)
{
    if (!m_mapNode)
        return;
    if (m_flagGroup)
        m_mapNode->removeChild(m_flagGroup.get());
    m_flagGroup = new osg::Group;
    m_flagGroup->setName("marker");
    m_mapNode->addChild(m_flagGroup.get());
    const globe::GeoPoint centre(m_mapNode->getMapSRS()->getGeographicSRS(), lon, lat);
    osg::ref_ptr<globe::CircleNode> circle = new globe::CircleNode;
    circle->setSRS(m_mapNode->getMapSRS());
    circle->setCenter(centre);
    circle->setRadius(double(radius));
    osg::Vec4f teal = globe::Color::Teal;
    teal.a() = 0.5f;
    circle->setFillColor(teal);
    circle->setStrokeColor(osg::Vec4f(0.f, 0.f, 0.f, 0.f));
    circle->setClampToSurface(true);
    circle->setArcStart(-180.0);
    circle->setArcEnd(180.0);
    circle->setPie(true);
    m_flagGroup->addChild(circle.get());
    osg::ref_ptr<globe::PlaceNode> place = new globe::PlaceNode(centre, "", EarthPath(kPlacemarkIcon));
    place->setIconAnchor(kPlacemarkAnchor); // the pin's tip on the point, as every placemark
    place->setDeclutter(true);
    m_flagGroup->addChild(place.get());
    requestFrame();
}

void QMapWidget::initScaleBar(globe::MapNode* mapNode, osgViewer::View* view)
{
    m_scaleBar = new ScaleBar(mapNode, view);
    osg::ref_ptr<globe::HBox> box = new globe::HBox;
    box->setHorizAlign(globe::ALIGN_CENTER);
    box->setVertAlign(globe::ALIGN_TOP);
    box->setPadding(2.f);
    box->setSpacing(2.f);
    // Below the control bar at the top left, so a narrow map never draws one over the other.
    if (m_controlBar)
        box->setMargin(globe::Gutter(m_controlBar->measure().y() + 2.f, 0.f, 0.f, 0.f));
    m_scaleBox = box.get();
    box->addControl(m_scaleBar->m_label.get());
    box->addControl(m_scaleBar->m_bar.get());
    box->setForeColor(osg::Vec4f(0, 0, 0, 0.8f));
    box->setBackColor(osg::Vec4f(1, 1, 1, 0.5f));
    globe::ControlCanvas::get(view)->addControl(box.get());
    view->addEventHandler(new ScaleBarHandler(m_scaleBar.get()));
}

globe::PlaceNode* QMapWidget::addPlace(double lon, double lat, const std::string& name)
{
    if (!m_annotations || !m_mapNode)
        return nullptr;
    const globe::GeoPoint position(m_mapNode->getMapSRS()->getGeographicSRS(), lon, lat);
    const bool target = name == "Target";
    osg::ref_ptr<globe::PlaceNode> place = new globe::PlaceNode(position, name, EarthPath(target ? kTargetIcon : kPlacemarkIcon));
    place->setIconAnchor(target ? kTargetAnchor : kPlacemarkAnchor);
    place->setDeclutter(true);
    place->setHaloColor(osg::Vec4f(0x5f / 255.f, 0x5f / 255.f, 0x5f / 255.f, 1.f));
    m_annotations->addChild(place.get());
    requestFrame();
    return place.get();
}

void QMapWidget::on_control_click(const std::string& name)
{
    if (name == "locate_target") {
        flyTo(m_targetLon, m_targetLat, 0.0);
        updateTarget();
    }
}

void QMapWidget::flyTo(double lon, double lat, double alt)
{
    if (!m_manipulator)
        return;
    m_manipulator->setViewpoint(globe::Viewpoint("", lon, lat, alt, 0.0, -90.0, 2000.0), kFlyInSeconds);
}

void QMapWidget::initViewer()
{
    m_viewer = new osgViewer::Viewer;
    m_root = new osg::Group;

    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->x = 0;
    traits->y = 0;
    traits->width = 0;
    traits->height = 0;
    traits->windowDecoration = false;
    traits->doubleBuffer = true;
    traits->samples = 8;

    m_camera = new osg::Camera;
    // The state a viewer gives its own camera (depth test on, default material and blending):
    // without it nothing in the scene is depth tested and the globe paints over the aircraft.
    m_camera->getOrCreateStateSet()->setGlobalDefaults();
    m_camera->setGraphicsContext(new globe::GraphicsWindowQt(traits.get()));
    m_camera->setClearColor(osg::Vec4(0.2f, 0.2f, 0.6f, 1.0f));
    m_camera->setViewport(new osg::Viewport(0, 0, traits->width, traits->height));
    // Until the first resize gives the real aspect ratio.
    m_camera->setProjectionMatrixAsPerspective(30.0, 1.0, 1.0, 10000.0);

    m_viewer->setCamera(m_camera.get());
    m_viewer->setSceneData(m_root.get());
    m_viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    m_viewer->setKeyEventSetsDone(0);
    m_viewer->setQuitEventSetsDone(false);
    glWidget()->setDataFrameInterval(kDataFrameIntervalMs);
    glWidget()->setViewer(m_viewer.get());
}

void QMapWidget::initManipulator()
{
    m_manipulator = new MyEarthManipulator;
    m_manipulator->setNode(m_mapNode.get());
    m_manipulator->getSettings()->setArcViewpointTransitions(true);
    m_viewer->setCameraManipulator(m_manipulator.get(), true);

    const double range = m_mapNode->getMapSRS()->getEllipsoid().semiMajorAxis() * kFlyInRadii;
    m_manipulator->setViewpoint(globe::Viewpoint("cur_locate", m_targetLon, m_targetLat, 0.0, 0.0, -90.0, range),
                                kFlyInSeconds);
    m_manipulator->setMaxDistance(range);
    initSky();
}

void QMapWidget::initSky()
{
    osg::ref_ptr<globe::Ephemeris> ephemeris = new globe::Ephemeris;
    globe::SkyOptions options;
    options.ambient = 0.1;
    m_sky = globe::SkyNode::create(options);
    m_sky->setName("SkyNode");
    m_sky->setEphemeris(ephemeris.get());
    m_sky->setDateTime(globe::DateTime());

    m_viewer->setLightingMode(osg::View::SKY_LIGHT);
    m_sky->attach(m_viewer.get(), 0);
    m_sky->setLighting(true);

    m_sky->addChild(m_mapNode.get());
    m_root->addChild(m_sky);
}

void QMapWidget::resizeEvent(QResizeEvent* e)
{
    globe::GLWidget* gl = glWidget();
    if (!gl)
        return;
    const int w = e->size().width(), h = e->size().height();
    gl->setGeometry(0, 0, w, h);
    // A side of zero would make the aspect ratio infinite or undefined: keep the last projection.
    if (w > 0 && h > 0)
        m_camera->setProjectionMatrixAsPerspective(30.0, double(w) / double(h), 1.0, 10000.0);
    if (!gl->parentWidget()) {
        gl->setParent(this);
        gl->setGeometry(0, 0, w, h);
        gl->show();
    }
    gl->requestFrame();
}

void QMapWidget::showEvent(QShowEvent* e)
{
    if (m_frameTimerId == 0)
        m_frameTimerId = startTimer(kFrameIntervalMs, Qt::CoarseTimer);
    QWidget::showEvent(e);
}

void QMapWidget::hideEvent(QHideEvent* e)
{
    if (m_frameTimerId != 0) {
        killTimer(m_frameTimerId);
        m_frameTimerId = 0;
    }
    // A hidden map gets no release: the press it holds ends here.
    if (m_leftPressed) {
        m_leftPressed = false;
        g_map_dragging = false;
        stopCommand(this);
    }
    QWidget::hideEvent(e);
}

void QMapWidget::keepControlsClear()
{
    if (!m_controlBar || !m_coverProvider)
        return;
    const qreal dpr = devicePixelRatioF();
    const QRect own(mapToGlobal(QPoint(0, 0)), size());
    QVector<QRect> covered;
    for (const QRect& g : m_coverProvider()) {
        const QRect r = g.intersected(own);
        if (!r.isEmpty())
            covered << QRectF(QPointF(r.topLeft() - own.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect();
    }
    const QSize canvas = (QSizeF(size()) * dpr).toSize();
    if (covered == m_covered && canvas == m_coveredCanvas)
        return;
    m_covered = covered;
    m_coveredCanvas = canvas;
    placeControls();
}

void QMapWidget::placeControls()
{
    using mapctl::ClearSpot;
    using mapctl::Corner;
    const osg::Vec2f bar = m_controlBar->measure();
    const QSize barSize(int(std::ceil(bar.x())), int(std::ceil(bar.y())));
    const QPoint at = ClearSpot(m_coveredCanvas, barSize, m_covered, int(kEdgeButtonClear), Corner::TopLeft);
    m_controlBar->setMargin(globe::Gutter(float(at.y()), 0.f, 0.f, float(at.x())));
    if (m_scaleBox)
        m_scaleBox->setMargin(globe::Gutter(float(at.y() + barSize.height()) + 2.f, 0.f, 0.f, 0.f));
    if (m_readout) {
        // The readout's text grows with the numbers: room for the longest.
        const osg::Vec2f text = m_readout->measure();
        const QSize room(std::max(int(std::ceil(text.x())), kReadoutRoom), int(std::ceil(text.y())) + kReadoutLift);
        const QPoint r = ClearSpot(m_coveredCanvas, room, m_covered, 0, Corner::BottomLeft);
        m_readout->setMargin(
            globe::Gutter(0.f, 0.f, float(m_coveredCanvas.height() - r.y() - room.height() + kReadoutLift), float(r.x())));
    }
    requestFrame();
}

void QMapWidget::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_frameTimerId && m_frameTimerId != 0) {
        ++m_frameTicks;
        keepControlsClear();
        if (globe::GLWidget* gl = glWidget())
            gl->frameIfNeeded();
    }
    QWidget::timerEvent(e);
}

void QMapWidget::setTargetPosition(double lon, double lat, int alt)
{
    Q_UNUSED(alt);
    if (lon == m_targetLon && lat == m_targetLat)
        return;
    m_targetLon = lon;
    m_targetLat = lat;
    updateTarget();
}

void QMapWidget::updateTarget()
{
    if (!m_annotations)
        return;
    for (globe::PlaceNode* n : m_targetNodes)
        m_annotations->removeChild(n);
    m_targetNodes.clear();
    if (globe::PlaceNode* place = addPlace(m_targetLon, m_targetLat, "Target"))
        m_targetNodes.push_back(place);
}

void QMapWidget::updateAircraft(double lon, double lat, double alt, float heading)
{
    updatePlane(lon, lat, alt, heading);
    updateFootprint(osg::Vec3d(lon, lat, alt), double(heading), kSectorFov, kSectorNear, kSectorFar);
}

void QMapWidget::updatePlane(double lon, double lat, double alt, float heading)
{
    if (!m_mapNode || std::isnan(lon) || std::isnan(lat) || std::isnan(alt))
        return;
    const osg::Vec3d p(lon, lat, alt);
    const bool first = std::isnan(m_lastPlanePos.x()) || std::isnan(m_lastPlanePos.y()) || std::isnan(m_lastPlanePos.z());
    if (!first && p == m_lastPlanePos)
        return;
    m_trackPoints.push_back(p);
    m_trackLine.append(p);
    drawTrack();
    m_lastPlanePos = p;

    if (!m_planeModel) {
        bool ok = false;
        osg::ref_ptr<globe::ModelNode> model = globe::ModelNode::fromFile(EarthPath(kAircraftModel) + kAircraftScale, &ok);
        if (!ok)
            qWarning("map: cannot read the aircraft model %s; the aircraft is not drawn", kAircraftModel);
        m_planeModel = model.get();
        // The model draws with the fixed-function pipeline and its own materials, not with the
        // globe surface's program set above the map.
        model->getOrCreateStateSet()->setAttributeAndModes(new osg::Program,
                                                           osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
        m_annotations->addChild(model.get());
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1.f, 0.f, 0.f, 1.f));
        m_annotations->getOrCreateStateSet()->setAttribute(material.get());
    }
    m_planeModel->setPosition(globe::GeoPoint(m_mapNode->getMapSRS(), lon, lat, alt, globe::AltitudeMode::Absolute));
    // Clockwise by the heading seen from above, formed in single precision.
    const float angle = (360.0f - heading) * 3.14159265f / 180.0f;
    m_planeModel->setLocalRotation(osg::Quat(double(angle), osg::Vec3d(0.0, 0.0, 1.0)));

    if (m_planeCenter && m_planeCenter->getValue() && m_manipulator) {
        globe::Viewpoint vp = m_manipulator->getViewpoint();
        vp.setFocalPoint(globe::GeoPoint(vp.focalPoint().getSRS() ? vp.focalPoint().getSRS() : m_mapNode->getMapSRS(),
                                         lon, lat, alt));
        m_manipulator->setViewpoint(vp, 0.0);
    }
    requestFrame();
}

void QMapWidget::drawTrack()
{
    const auto& chunks = m_trackLine.chunks();
    // Pieces that are gone (after a compaction) leave the scene.
    while (m_trackNodes.size() > chunks.size()) {
        m_root->removeChild(m_trackNodes.back());
        m_trackNodes.pop_back();
    }
    for (std::size_t i = m_trackLine.firstChanged(); i < chunks.size(); ++i) {
        if (chunks[i].size() < 2)
            continue; // a single point draws no line
        if (i < m_trackNodes.size()) {
            m_trackNodes[i]->setLine(chunks[i]);
        } else {
            osg::ref_ptr<globe::FeatureNode> node = makeLineNode(chunks[i], globe::Color::Red, 10.0f);
            m_root->addChild(node.get());
            m_trackNodes.push_back(node.get());
        }
    }
    m_trackLine.markDrawn();
}

std::vector<osg::Vec3d> QMapWidget::sectorCorners(const osg::Vec3d& c, double heading, double fov, double near,
                                                  double far)
{
    const double left = heading - fov * 0.5, right = heading + fov * 0.5;
    return {destinationPoint(c.x(), c.y(), c.z(), left, near), destinationPoint(c.x(), c.y(), c.z(), left, far),
            destinationPoint(c.x(), c.y(), c.z(), right, far), destinationPoint(c.x(), c.y(), c.z(), right, near)};
}

void QMapWidget::updateFootprint(const osg::Vec3d& centre, double heading, double fov, double near, double far)
{
    if (!m_mapNode)
        return;
    const std::vector<osg::Vec3d> corners = sectorCorners(centre, heading, fov, near, far);
    const osg::Vec3d mid = destinationPoint(centre.x(), centre.y(), centre.z(), heading, near + (far - near) / 2.0);
    const std::vector<osg::Vec3d> line{centre, mid};
    // An aircraft standing still reports the same pose at the unit's rate: what is drawn stays
    // as it is, with no rebuilt geometry and no frame.
    if (m_sectorNode && m_headingLineNode && m_sectorNode->points() == corners && m_headingLineNode->points() == line)
        return;
    if (m_sectorNode)
        m_sectorNode->setPolygon(corners);
    else
        m_sectorNode = makePolygonNode(corners);

    if (m_headingLineNode) {
        m_headingLineNode->setLine(line);
    } else {
        osg::ref_ptr<globe::FeatureNode> node = makeLineNode(line, globe::Color::Green, 5.0f);
        m_root->addChild(node.get());
        m_headingLineNode = node.get();
    }
    requestFrame();
}

osg::Vec3d QMapWidget::destinationPoint(double lon, double lat, double alt, double bearing, double distance)
{
    constexpr double R = 6378137.0;
    constexpr double pi = 3.141592653589793;
    const double phi1 = lat * pi / 180, lambda1 = lon * pi / 180, theta = bearing * pi / 180, delta = distance / R;
    const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                                std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    double lon2 = lambda2 * 180 / pi;
    if (lon2 > 180)
        lon2 -= 360;
    else if (lon2 < -180)
        lon2 += 360;
    return osg::Vec3d(lon2, phi2 * 180 / pi, alt);
}

globe::FeatureNode* QMapWidget::makePolygonNode(const std::vector<osg::Vec3d>& points)
{
    osg::ref_ptr<globe::FeatureNode> node = new globe::FeatureNode;
    node->setSRS(m_mapNode->getMapSRS());
    node->setFillColor(osg::Vec4f(1.f, 1.f, 0.f, 0.2f));
    node->setStrokeColor(osg::Vec4f(0.f, 0.f, 0.f, 0.f));
    node->setClampToSurface(true);
    node->setVerticalOffset(0.1);
    node->setPolygon(points);
    m_root->addChild(node.get());
    return node.get();
}

osg::ref_ptr<globe::FeatureNode> QMapWidget::makeLineNode(const std::vector<osg::Vec3d>& points,
                                                          const osg::Vec4f& colour, float width)
{
    osg::ref_ptr<globe::FeatureNode> node = new globe::FeatureNode;
    node->setSRS(m_mapNode->getMapSRS());
    node->setInterpolation(globe::FeatureNode::Interpolation::RhumbLine);
    node->setStrokeColor(colour);
    node->setStrokeWidth(width, globe::FeatureNode::WidthUnits::Meters);
    node->setLine(points);
    return node;
}

bool QMapWidget::event(QEvent* e)
{
    if (e->type() == EVT_CMD_BTN_RELEASE) {
        // A panel button's release ends what its own press sent.
        stopCommand(static_cast<QMyEvent*>(e)->m_sender);
        return QWidget::event(e);
    }
    if (e->type() == EVT_CMD_BTN_PRESS && m_locateDlg) {
        // By the button itself: only this map's own panel buttons act here.
        const QObject* sender = static_cast<QMyEvent*>(e)->m_sender;
        if (sender && sender == m_locateUi.btn_geo_guid) {
            sendTypedGeo(CMD_GEO_GUIDE, sender);
            return true;
        }
        if (sender && sender == m_locateUi.btn_geo_track) {
            sendTypedGeo(CMD_GEO_TRACK, sender);
            return true;
        }
        if (sender && sender == m_locateUi.btn_flag) {
            placeTypedFlag();
            return true;
        }
    }
    return QWidget::event(e);
}
