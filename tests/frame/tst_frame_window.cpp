// The main window on Xvfb, built with the same steps as main(): full screen on F8 and back on Esc,
// themes, language switch and back (census of every text), the four video layouts, the frameless
// move and resize (also from the title strip's edge margin), the floating panes, the map pages,
// the status bar, and screenshots of the whole screen in both themes and both languages.
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include "test_support.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "MyTipDialog.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "QMapWidget.h"
#include "pod_status.h"
#include "app_hooks.h"
#include "sbus_control.h"
#include "app_resources.h"
#include "frame_layout.h"
#include "video_render.h"
#include "platform/window_move.h"
#include "vistrel.h"
#include "MyAppConfig.h"

namespace fs = std::filesystem;

namespace {

QString iniPath()
{
    return MyAppConfig::defaultFileName();
}

void writeIni()
{
    QFile::remove(iniPath());
    QSettings s(iniPath(), QSettings::IniFormat);
    s.setValue("common/play_video_on_start", false);
    s.sync();
}

void stageRuntimeData()
{
    const QByteArray bin = qgetenv("VISTREL_BIN_DIR");
    if (bin.isEmpty())
        return;
    std::error_code ec;
    for (const char* d : {"res", "translations"}) {
        const fs::path from = fs::path(bin.constData()) / d;
        if (fs::exists(from, ec))
            fs::copy(from, fs::current_path() / d,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
}

// Whether the X screen shows what the widget draws: the screen's pixels over the widget are
// those of its top-level window's own rendering of that area. Text edges may be antialiased a
// little differently on the two paths, so the mean difference per colour channel is what counts
// (about 3 of 255 when they agree; a theme or a language apart is many times that).
bool screenShows(QWidget* part)
{
    QWidget* top = part->window();
    const QRect inTop(part->mapTo(top, QPoint(0, 0)), part->size());
    const QPoint global = part->mapToGlobal(QPoint(0, 0));
    const QImage drawn = top->grab(inTop).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = top->screen()->grabWindow(0, global.x(), global.y(), part->width(), part->height())
                             .toImage().convertToFormat(QImage::Format_RGB32);
    if (drawn.isNull() || drawn.size() != shown.size())
        return false;
    qint64 sum = 0, n = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x, n += 3)
            sum += qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x])) + qAbs(qBlue(a[x]) - qBlue(b[x]));
    }
    return sum < 8 * n;
}

QString fileText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the paint events of one top-level window's widgets (the window and its children).
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    // True once the window has painted since the last reset and no posted event (a layout or
    // update request) is left that would paint it again: what it shows is on the display.
    bool settled()
    {
        if (m_paints == 0)
            return false;
        const int before = m_paints;
        QCoreApplication::sendPostedEvents();
        return m_paints == before;
    }
    void reset() { m_paints = 0; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == m_window)
            ++m_paints;
        return false;
    }

private:
    QWidget* m_window;
    int m_paints = 0;
};

// Path of an object: object names up to the root, unnamed objects by class and sibling index.
QString objectPath(const QObject* o, const QObject* root)
{
    QStringList parts;
    for (; o && o != root; o = o->parent()) {
        QString name = o->objectName();
        if (name.isEmpty()) {
            int index = 0;
            if (o->parent())
                for (QObject* sib : o->parent()->children()) {
                    if (sib == o)
                        break;
                    if (sib->metaObject() == o->metaObject())
                        ++index;
                }
            name = QStringLiteral("%1#%2").arg(QLatin1String(o->metaObject()->className())).arg(index);
        }
        parts.prepend(name);
    }
    return parts.join(QLatin1Char('/'));
}

// Every text the operator can see or hover, by object path and property.
QMap<QString, QString> textCensus(QWidget* root)
{
    QMap<QString, QString> out;
    QList<QObject*> objs = root->findChildren<QObject*>();
    objs.prepend(root);
    for (QObject* o : objs) {
        const QString p = objectPath(o, root);
        if (auto* a = qobject_cast<QAction*>(o)) {
            out[p + QStringLiteral(".text")] = a->text();
            out[p + QStringLiteral(".toolTip")] = a->toolTip();
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (w->isWindow() && !w->windowTitle().isEmpty())
            out[p + QStringLiteral(".windowTitle")] = w->windowTitle();
        if (auto* tb = qobject_cast<QToolBar*>(w))
            out[p + QStringLiteral(".windowTitle")] = tb->windowTitle();
        if (!w->toolTip().isEmpty())
            out[p + QStringLiteral(".toolTip")] = w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w))
            out[p + QStringLiteral(".text")] = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            out[p + QStringLiteral(".text")] = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            out[p + QStringLiteral(".title")] = g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            out[p + QStringLiteral(".text")] = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                out[p + QStringLiteral(".item%1").arg(i)] = c->itemText(i);
            out[p + QStringLiteral(".current")] = QString::number(c->currentIndex());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                out[p + QStringLiteral(".tab%1").arg(i)] = t->tabText(i);
        }
    }
    return out;
}

bool hasChinese(const QString& s)
{
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (u >= 0x4E00 && u <= 0x9FFF)  // ideographs; punctuation of untranslatable texts stays
            return true;
    }
    return false;
}

// Closes whatever modal dialog is open, once, from the event loop.
void closeModalSoon()
{
    QTimer::singleShot(200, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
}


// Lays out a freshly shown window down to its innermost forms, parents before children, so
// the widgets have the sizes the operator sees rather than their unlaid-out default.
void settleLayouts(QWidget* root)
{
    QCoreApplication::processEvents();
    if (root->layout())
        root->layout()->activate();
    for (QWidget* wd : root->findChildren<QWidget*>()) {
        if (wd->layout()) {
            wd->layout()->invalidate();
            wd->layout()->activate();
        }
    }
    QCoreApplication::processEvents();
}

// Texts that do not fit their widget: labels, buttons, check boxes and combo boxes whose text
// (each line of it) is wider than the room the widget gives it, or that runs into the widget
// placed beside it.
// Texts of the connection panel's buttons that follow a link or stream state; the first is the
// one such a button shows while nothing is connected.
const char* const kStateTexts[] = {"连接", "断开", "关闭"};
// Buttons of the control pages whose text follows the payload's reports.
const struct {
    const char* object;
    const char* texts[2];
} kReportTexts[] = {{"pushButton_132", {"开始录像", "停止录像"}}};

// The widest line of a text (a line break in a caption starts a new line); a rich text (a
// sign drawn in a family of its own) as its document lays it out in the widget's font.
int textNeed(QWidget* wd, const QString& text)
{
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setDefaultFont(wd->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        return int(std::ceil(doc.idealWidth()));
    }
    int need = 0;
    const QChar colon(0xFF1A);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        int n = wd->fontMetrics().horizontalAdvance(line);
        // A full-width colon draws in the left third of its cell: the rest may be cut.
        if (line.endsWith(colon))
            n -= wd->fontMetrics().horizontalAdvance(colon) * 2 / 3;
        need = qMax(need, n);
    }
    return need;
}

void checkFits(QStringList& out, QWidget* wd, QWidget* root, const QString& text, int room)
{
    if (text.isEmpty() || (text.contains(QLatin1Char('<')) && !Qt::mightBeRichText(text)))
        return;
    const int need = textNeed(wd, text);
    if (need > room)
        out << QStringLiteral("%1 \"%2\" needs %3 has %4").arg(objectPath(wd, root), text).arg(need).arg(room);
}

// A text drawn from `left` (in the widget) that runs into a visible sibling placed beside it.
void checkRunsInto(QStringList& out, QWidget* wd, QWidget* root, const QString& text, int left)
{
    QWidget* parent = wd->parentWidget();
    if (!parent || text.isEmpty() || (text.contains(QLatin1Char('<')) && !Qt::mightBeRichText(text)))
        return;
    const QRect drawn(wd->x() + left, wd->y() + 2, textNeed(wd, text), wd->height() - 4);
    for (QObject* o : parent->children()) {
        auto* sib = qobject_cast<QWidget*>(o);
        if (!sib || sib == wd || sib->isWindow() || !sib->isVisibleTo(parent) || sib->x() <= wd->x())
            continue;
        if (sib->geometry().intersects(drawn))
            out << QStringLiteral("%1 \"%2\" runs into %3").arg(objectPath(wd, root), text, objectPath(sib, root));
    }
}

// A text widget that reaches past the box, page or window that holds it is cut there (the
// content of a scroll area's viewport excepted: it scrolls into view).
void checkInsideHolders(QStringList& out, QWidget* wd, QWidget* root)
{
    QRect r(QPoint(0, 0), wd->size());
    QWidget* child = wd;
    for (QWidget* holder = wd->parentWidget(); holder; child = holder, holder = holder->parentWidget()) {
        r.translate(child->pos());
        if (auto* area = qobject_cast<QAbstractScrollArea*>(holder->parentWidget()); area && area->viewport() == holder)
            return;
        // One pixel of a frame's line may be covered.
        if (!QRect(QPoint(-1, -1), holder->size() + QSize(2, 2)).contains(r)) {
            out << QStringLiteral("%1 runs off %2 (%3 px right, %4 px below)")
                       .arg(objectPath(wd, root), objectPath(holder, root))
                       .arg(qMax(0, r.right() - holder->width() + 1))
                       .arg(qMax(0, r.bottom() - holder->height() + 1));
            return;
        }
        if (holder == root || holder->isWindow())
            return;
    }
}

// ---- controls that run into each other or across a group box's frame ------------------------

// What a widget draws itself (its children left out): the bounding box of the pixels it paints,
// in its own coordinates; empty when it paints nothing.
QRect footprint(QWidget* wd)
{
    if (wd->width() <= 0 || wd->height() <= 0)
        return QRect();
    QImage img(wd->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    wd->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) > 0) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The style option a group box is drawn with: its frame, and its title where it has one.
QStyleOptionGroupBox groupBoxOption(QGroupBox* box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.subControls = QStyle::SC_GroupBoxFrame;
    if (!box->title().isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    if (box->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    return opt;
}

// The frame a group box draws (its rectangle in the box's coordinates), or an empty rectangle
// for a box drawn without one (a row of radios in an unframed box): the line on the frame's
// left edge differs from the box inside it.
QRect drawnGroupFrame(QGroupBox* box)
{
    const QStyleOptionGroupBox opt = groupBoxOption(box);
    const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, box);
    if (frame.width() < 8 || frame.height() < 8)
        return QRect();
    QImage img(box->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    box->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    const int y = frame.center().y();
    const QRgb edge = img.pixel(frame.left(), y), inside = img.pixel(frame.left() + 4, y);
    return edge != inside && qAlpha(edge) > 0 ? frame : QRect();
}

// A control: a widget the operator reads or works, drawn by itself (a composite control such
// as a combo box, a spin box or a text box, with what it holds); a widget holding visible
// widgets is a container, judged by what it holds.
bool isControl(QWidget* wd)
{
    // A tool bar's extension button is the bar's own: once the bar has overflowed it stays
    // shown under the buttons, which cover it while they all fit.
    if (wd->objectName() == QLatin1String("qt_toolbar_ext_button"))
        return false;
    if (qobject_cast<QGroupBox*>(wd) || qobject_cast<QScrollArea*>(wd) || qobject_cast<QStackedWidget*>(wd) ||
        qobject_cast<QTabWidget*>(wd) || qobject_cast<QSplitter*>(wd))
        return false;
    if (qobject_cast<QComboBox*>(wd) || qobject_cast<QAbstractSpinBox*>(wd) || qobject_cast<QAbstractScrollArea*>(wd))
        return true;
    for (QObject* o : wd->children())
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow() && static_cast<QWidget*>(o)->isVisible())
            return false;
    return true;
}

// Part of a composite control (inside a combo box, spin box, text box or tab bar) or of the
// scroll machinery, not a control of the page.
bool insideControl(QWidget* wd, QWidget* root)
{
    for (QWidget* p = wd->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QTabBar*>(p))
            return true;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            // A page in a scroll area is judged (its content is the viewport's child); the
            // area's own bars and other scroll boxes' insides are not.
            if (!qobject_cast<QScrollArea*>(area) || !area->viewport()->isAncestorOf(wd))
                return true;
        }
    }
    return false;
}

// Controls that run into one another, or across the frame of a group box (their own box or
// another): every visible control of `root`'s window, judged by what each draws. Two controls
// that draw on the same pixels (more than a pixel's edge) overlap; a control whose drawing meets
// a framed group box's frame line over more than a pixel runs across it.
QStringList crowdedControls(QWidget* root)
{
    struct Item {
        QWidget* wd;
        QRect drawn;  // root coordinates
    };
    QVector<Item> controls;
    QVector<QPair<QGroupBox*, QRect>> frames;  // framed group boxes and their frames (root coordinates)
    // Shown now (rendering a widget not shown would lay out the whole window first, and make
    // what a first resize makes, such as the maps).
    auto visible = [root](QWidget* wd) { return wd->window() == root->window() && wd->isVisible(); };
    // A rectangle of a widget in root coordinates, cut where its holders cut what it draws (a
    // page in a scroll area is whole: it scrolls into view).
    auto inRoot = [root](QWidget* wd, const QRect& r) {
        QRect out(wd->mapTo(root, r.topLeft()), r.size());
        for (QWidget* h = wd->parentWidget(); h && h != root; h = h->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(h->parentWidget()); area && area->viewport() == h)
                break;
            out &= QRect(h->mapTo(root, QPoint(0, 0)), h->size());
        }
        return out;
    };
    for (QWidget* wd : root->findChildren<QWidget*>()) {
        if (!visible(wd) || insideControl(wd, root))
            continue;
        if (auto* box = qobject_cast<QGroupBox*>(wd)) {
            const QRect frame = drawnGroupFrame(box);
            if (!frame.isEmpty())
                frames.append({box, inRoot(box, frame)});
            continue;
        }
        if (!isControl(wd))
            continue;
        const QRect drawn = inRoot(wd, footprint(wd));
        if (!drawn.isEmpty())
            controls.append({wd, drawn});
    }
    QStringList out;
    // More than a pixel's edge in common.
    auto meet = [](const QRect& a, const QRect& b) {
        const QRect c = a.intersected(b);
        return c.width() >= 2 && c.height() >= 2;
    };
    for (int i = 0; i < controls.size(); ++i) {
        const Item& a = controls[i];
        for (int j = i + 1; j < controls.size(); ++j) {
            const Item& b = controls[j];
            if (meet(a.drawn, b.drawn) && !a.wd->isAncestorOf(b.wd) && !b.wd->isAncestorOf(a.wd))
                out << QStringLiteral("%1 overlaps %2").arg(objectPath(a.wd, root), objectPath(b.wd, root));
        }
        for (const auto& f : frames) {
            const QRect r = f.second;
            // The four lines of the frame, each two pixels thick inwards.
            const QRect lines[4] = {QRect(r.left(), r.top(), 2, r.height()), QRect(r.right() - 1, r.top(), 2, r.height()),
                                    QRect(r.left(), r.top(), r.width(), 2), QRect(r.left(), r.bottom() - 1, r.width(), 2)};
            for (const QRect& line : lines) {
                const QRect c = a.drawn.intersected(line);
                if (c.width() >= 1 && c.height() >= 1 && c.width() * c.height() >= 3) {
                    out << QStringLiteral("%1 crosses the frame of %2").arg(objectPath(a.wd, root), objectPath(f.first, root));
                    break;
                }
            }
        }
    }
    return out;
}

// `judged`, when given, gets the names of the widgets whose texts were judged.
QStringList clippedTexts(QWidget* root, QStringList* judged = nullptr)
{
    QStringList out;
    for (QWidget* wd : root->findChildren<QWidget*>()) {
        if (!wd->isVisibleTo(root) && !wd->isVisible())
            continue;
        // The panels are windows of their own, judged each on its own once laid out.
        if (wd->window() != root->window())
            continue;
        QString text;
        int room = 0;
        if (auto* l = qobject_cast<QLabel*>(wd)) {
            if (l->wordWrap() || (l->pixmap() && !l->pixmap()->isNull()))
                continue;
            text = l->text();
            const int indent = l->indent() > 0 ? l->indent() : 0;
            room = l->contentsRect().width() - 2 * l->margin() - indent;
            if (l->alignment() & Qt::AlignLeft)
                checkRunsInto(out, wd, root, text, l->contentsRect().x() + l->margin() + indent);
        } else if (auto* b = qobject_cast<QPushButton*>(wd)) {
            text = b->text();
            // The room inside the border and padding of the button's style sheet.
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = text;
            room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
            // A button whose text follows a state (connected or not) must fit each of its texts.
            if (text == QCoreApplication::translate("Vistrel", kStateTexts[0]))
                for (const char* state : kStateTexts)
                    checkFits(out, wd, root, QCoreApplication::translate("Vistrel", state), room);
            for (const auto& r : kReportTexts)
                if (b->objectName() == QLatin1String(r.object))
                    for (const char* t : r.texts)
                        checkFits(out, wd, root, QCoreApplication::translate("Vistrel", t), room);
        } else if (qobject_cast<QCheckBox*>(wd) || qobject_cast<QRadioButton*>(wd)) {
            auto* b = static_cast<QAbstractButton*>(wd);
            text = b->text();
            // Right of the indicator; a box wider than its place draws its text under the next one.
            const bool check = qobject_cast<QCheckBox*>(wd);
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = text;
            const QRect contents = b->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
            room = contents.width();
            checkRunsInto(out, wd, root, text, contents.x());
        } else if (auto* c = qobject_cast<QComboBox*>(wd)) {
            // Every item may be the one shown, in the field left of the arrow.
            if (c->isEditable())
                continue;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.frame = c->hasFrame();
            room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
            for (int i = 0; i < c->count(); ++i)
                checkFits(out, wd, root, c->itemText(i), room);
            continue;
        } else {
            continue;
        }
        if (judged)
            *judged << wd->objectName();
        checkFits(out, wd, root, text, room);
        if (!text.isEmpty())
            checkInsideHolders(out, wd, root);
    }
    return out;
}

// ---- what the operator can see without scrolling -------------------------------------------

// Where a group box lets its widgets draw: inside its frame line and below its title, in the
// box's coordinates (the whole box for one drawn without a frame or a title).
QRect groupRoom(QGroupBox* box)
{
    const QStyleOptionGroupBox opt = groupBoxOption(box);
    QRect room = box->rect();
    const QRect frame = drawnGroupFrame(box);
    if (!frame.isEmpty())
        room = frame.adjusted(1, 1, -1, -1);
    if (!box->title().isEmpty()) {
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        room.setTop(qMax(room.top(), label.bottom() + 1));
    }
    return room;
}

// Widgets of `root` (shown) that leave the room of the group box holding them: cut by its
// frame line or under its title (a title of the box below that covers them shows as their box
// being too short for them), or boxes that overlap a sibling box.
QStringList outOfTheirGroups(QWidget* root)
{
    QStringList out;
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) {
        if (!box->isVisible() || box->window() != root->window())
            continue;
        const QRect room = groupRoom(box);
        for (QObject* o : box->children()) {
            auto* wd = qobject_cast<QWidget*>(o);
            if (!wd || wd->isWindow() || !wd->isVisibleTo(box))
                continue;
            if (!room.contains(wd->geometry()))
                out << QStringLiteral("%1 at %2,%3 %4 x %5 leaves the room of %6 (%7,%8 %9 x %10 of a %11 x %12 box)")
                           .arg(objectPath(wd, root)).arg(wd->x()).arg(wd->y()).arg(wd->width()).arg(wd->height())
                           .arg(objectPath(box, root)).arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height())
                           .arg(box->width()).arg(box->height());
        }
        for (QObject* o : box->parentWidget()->children()) {
            auto* sib = qobject_cast<QGroupBox*>(o);
            if (sib && sib != box && sib->isVisible() && sib->y() > box->y() && sib->geometry().intersects(box->geometry()))
                out << QStringLiteral("%1 overlaps %2").arg(objectPath(box, root), objectPath(sib, root));
        }
    }
    return out;
}

// Part of a composite control (a combo box's, spin box's or text box's insides): judged with it.
bool partOfControl(QWidget* wd, QWidget* page)
{
    for (QWidget* p = wd->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QAbstractScrollArea*>(p))
            return true;
    return false;
}

// Widgets of the settings dialog's shown page that lie outside what its view shows with the
// view scrolled to its start (every widget of the page: the operator needs what it shows), and
// a page that scrolls sideways at all.
QStringList outsideTheView(PlayerSettingsDlg* dlg)
{
    QStringList out;
    QScrollArea* scroll = dlg->pageScroll();
    QWidget* page = dlg->ui.stackedWidget->currentWidget();
    if (scroll->horizontalScrollBar()->maximum() > 0)
        out << QStringLiteral("%1 scrolls sideways by %2 px (view %3 px wide)")
                   .arg(page->objectName()).arg(scroll->horizontalScrollBar()->maximum()).arg(scroll->viewport()->width());
    scroll->horizontalScrollBar()->setValue(0);
    scroll->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QRect view = scroll->viewport()->rect();
    for (QWidget* wd : page->findChildren<QWidget*>()) {
        if (wd->isWindow() || !wd->isVisibleTo(page) || partOfControl(wd, page))
            continue;
        const QRect at(wd->mapTo(scroll->viewport(), QPoint(0, 0)), wd->size());
        if (!view.contains(at))
            out << QStringLiteral("%1 at %2,%3 %4 x %5 outside the view of %6 x %7")
                       .arg(objectPath(wd, dlg)).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                       .arg(view.width()).arg(view.height());
    }
    return out;
}

// The same across the view only: a page that scrolls sideways at all, and widgets of the shown
// page that lie left or right of what its view shows (a page may scroll downwards).
QStringList outsideTheViewsWidth(PlayerSettingsDlg* dlg)
{
    QStringList out;
    QScrollArea* scroll = dlg->pageScroll();
    QWidget* page = dlg->ui.stackedWidget->currentWidget();
    if (scroll->horizontalScrollBar()->maximum() > 0)
        out << QStringLiteral("%1 scrolls sideways by %2 px (view %3 px wide)")
                   .arg(page->objectName()).arg(scroll->horizontalScrollBar()->maximum()).arg(scroll->viewport()->width());
    scroll->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QRect view = scroll->viewport()->rect();
    for (QWidget* wd : page->findChildren<QWidget*>()) {
        if (wd->isWindow() || !wd->isVisibleTo(page) || partOfControl(wd, page))
            continue;
        const QRect at(wd->mapTo(scroll->viewport(), QPoint(0, 0)), wd->size());
        if (at.left() < view.left() || at.right() > view.right())
            out << QStringLiteral("%1 at x %2, %3 wide, outside the view's %4 px")
                       .arg(objectPath(wd, dlg)).arg(at.x()).arg(at.width()).arg(view.width());
    }
    return out;
}

} // namespace

class FrameWindow : public QObject
{
    Q_OBJECT

    Vistrel* w = nullptr;

    // Sends a mouse event at a global point to the widget under it (or `to`), which passes it
    // up to its parents as the toolkit does.
    void mouse(QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons, QWidget* to = nullptr)
    {
        QWidget* target = to;
        if (!target) {
            target = w->childAt(w->mapFromGlobal(global));
            if (!target)
                target = w;
        }
        QMouseEvent me(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        qApp->notify(target, &me);
    }

    void setNormalGeometry(const QRect& r)
    {
        if (w->isMaximized() || w->isFullScreen())
            w->showNormal();
        w->setGeometry(r);
        QTRY_COMPARE(w->geometry(), r);
        QTest::qWait(50);
    }

    // Texts cut off on both control pages, the status bar, the three panels and the status
    // pane's pages; with `crowding`, also controls that run into each other or a box's frame.
    // (Judging the crowding draws the window's widgets: the maps' hosts get their first size
    // and make their maps.)
    QStringList clippedMainWindow(bool crowding = false)
    {
        auto judge = [crowding](QWidget* root) {
            return crowding ? clippedTexts(root) + crowdedControls(root) : clippedTexts(root);
        };
        const bool shown = w->ui.tabWidget->isVisible();
        if (!shown)
            w->m_btnCtrlPane->click();
        QStringList clipped;
        for (int page = 0; page < 2; ++page) {
            w->ui.tabWidget->setCurrentIndex(page);
            QCoreApplication::processEvents();
            clipped << judge(w);
        }
        for (QWidget* panel : {static_cast<QWidget*>(&w->connectionPanel()),
                               static_cast<QWidget*>(&w->telemetryInfoPanel()),
                               static_cast<QWidget*>(&w->seiInfoPanel())}) {
            panel->show();
            settleLayouts(panel);
            clipped << judge(panel);
            panel->hide();
        }
        w->ui.tabWidget->setCurrentIndex(0);
        if (!shown)
            w->m_btnCtrlPane->click();

        // The status pane's pages, in their floating holder.
        const bool statShown = w->ui.widget_stat->isVisible();
        if (!statShown)
            w->m_btnStatPane->click();
        const int statPage = w->ui.stackedWidget->currentIndex();
        for (int page = 0; page < w->ui.stackedWidget->count(); ++page) {
            w->ui.stackedWidget->setCurrentIndex(page);
            settleLayouts(w->m_statPaneHolder);
            clipped << judge(w->m_statPaneHolder);
        }
        w->ui.stackedWidget->setCurrentIndex(statPage);
        if (!statShown)
            w->m_btnStatPane->click();
        return clipped;
    }

    // The same, and every page of the settings dialog.
    QStringList clippedEverywhere()
    {
        QStringList clipped = clippedMainWindow();
        // Every page of the settings dialog, as the operator opens it from its page list.
        PlayerSettingsDlg* dlg = w->SettingsDialog();
        dlg->show();
        const int dlgPage = dlg->ui.stackedWidget->currentIndex();
        for (int page = 0; page < dlg->ui.stackedWidget->count(); ++page) {
            if (dlg->ui.stackedWidget->widget(page) == dlg->ui.page_encoder)
                continue;  // the payload's own web page
            dlg->onPageChanged(page);
            settleLayouts(dlg);
            clipped << clippedTexts(dlg);
        }
        dlg->onPageChanged(dlgPage);
        dlg->hide();
        return clipped;
    }

    void switchLanguage(int index)
    {
        // As the operator's choice in the language combo does: the combo holds the index the
        // main window reads back, then the switch runs.
        w->SettingsDialog()->ui.cbb_selLang->setCurrentIndex(index);
        w->SettingsDialog()->switchLanguage(index);
        QCoreApplication::processEvents();  // the old side tabs go
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        stageRuntimeData();
        QVERIFY2(QFile::exists(QStringLiteral("translations/Translation_en.qm")), "translation not staged");
        QVERIFY(QFile::exists(QStringLiteral("res/night.qss")));
        writeIni();
        w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        w->InitConnections();
        qApp->installEventFilter(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::qWait(200);
    }

    void cleanupTestCase()
    {
        if (!w)
            return;
        if (w->isVisible())
            w->close();
        qApp->removeEventFilter(w);
        Set_Main_Window(nullptr);
        delete w;
        w = nullptr;
    }

    // ---- keys ----------------------------------------------------------------------------------
    void fullScreenKeys()
    {
        QWidget* strips[4] = {w->ui.mainToolBar, w->ui.toolBar_2, w->ui.statusBar, w->ui.title};
        w->showMaximized();
        QTRY_VERIFY(w->isMaximized());
        for (QWidget* s : strips)
            QVERIFY(!s->isHidden());

        QTest::keyClick(w, Qt::Key_Escape);  // Esc outside full screen does nothing
        QVERIFY(w->isMaximized());
        QVERIFY(!w->ui.title->isHidden());

        QTest::keyClick(w, Qt::Key_F8);
        QTRY_VERIFY(w->isFullScreen());
        for (QWidget* s : strips)
            QVERIFY(s->isHidden());
        QTRY_COMPARE(w->geometry(), w->screen()->geometry());

        QTest::keyClick(w, Qt::Key_F8);  // a second F8 changes nothing
        QVERIFY(w->isFullScreen());
        for (QWidget* s : strips)
            QVERIFY(s->isHidden());

        // Esc comes back maximized with the strips and re-places the replay pane.
        w->m_replayState = REPLAY_PLAYING;
        w->m_playCtrlHolder->hide();
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(w->isMaximized());
        QVERIFY(!w->isFullScreen());
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
        for (QWidget* s : strips)
            QVERIFY(!s->isHidden());
        QVERIFY(w->m_playCtrlHolder->isVisible());
        w->m_replayState = REPLAY_NONE;
        w->m_playCtrlHolder->hide();
        QTest::qWait(100);
    }

    // ---- themes --------------------------------------------------------------------------------
    void themes()
    {
        const QString own = w->styleSheet();
        w->ApplyTheme(0);
        const QString day = qApp->styleSheet();
        QCOMPARE(day, own + fileText(QStringLiteral("res/common.qss")));
        QCOMPARE(w->SettingsDialog()->styleSheet(), fileText(QStringLiteral("res/setting_day.qss")));
        const QImage dayIcon = iconImage(w->ui.action_chartAna->icon());
        QCOMPARE(dayIcon, iconImage(QIcon(QStringLiteral("res/icon_chart.png"))));

        w->ApplyTheme(1);
        QCOMPARE(qApp->styleSheet(), own + fileText(QStringLiteral("res/night.qss")));
        QCOMPARE(w->SettingsDialog()->styleSheet(), fileText(QStringLiteral("res/setting_night.qss")));
        QCOMPARE(iconImage(w->ui.action_chartAna->icon()), iconImage(QIcon(QStringLiteral("res/icon_chart_night.png"))));
        QCOMPARE(iconImage(w->m_viewMenuBtn->icon()), iconImage(QIcon(QStringLiteral("res/show_video_night.png"))));
        QVERIFY(iconImage(w->ui.action_chartAna->icon()) != dayIcon);

        w->ApplyTheme(0);
        QCOMPARE(qApp->styleSheet(), day);  // no night rule left
        QCOMPARE(iconImage(w->ui.action_chartAna->icon()), dayIcon);

        // A sheet that cannot be read keeps the current one; the settings sheet is cleared.
        QVERIFY(QFile::rename(QStringLiteral("res/night.qss"), QStringLiteral("res/night.qss.off")));
        QVERIFY(QFile::rename(QStringLiteral("res/setting_night.qss"), QStringLiteral("res/setting_night.qss.off")));
        w->ApplyTheme(1);
        QCOMPARE(qApp->styleSheet(), day);
        QCOMPARE(w->SettingsDialog()->styleSheet(), QString());
        QVERIFY(QFile::rename(QStringLiteral("res/night.qss.off"), QStringLiteral("res/night.qss")));
        QVERIFY(QFile::rename(QStringLiteral("res/setting_night.qss.off"), QStringLiteral("res/setting_night.qss")));
        w->ApplyTheme(0);
        QCOMPARE(qApp->styleSheet(), day);

        // The connection panel keeps its form's sheet and adds the theme's panel rules.
        const QString formSheet = w->connectionPanel().property("vistrelFormSheet").toString();
        QVERIFY(formSheet.contains(QStringLiteral("QPushButton")));
        QCOMPARE(w->connectionPanel().styleSheet(), formSheet + fileText(QStringLiteral("res/panel_day.qss")));
        w->ApplyTheme(1);
        QCOMPARE(w->connectionPanel().styleSheet(), formSheet + fileText(QStringLiteral("res/panel_night.qss")));
        w->ApplyTheme(0);
        QCOMPARE(w->connectionPanel().styleSheet(), formSheet + fileText(QStringLiteral("res/panel_day.qss")));

        // A value only a hand-edited file can hold gives the day theme.
        w->ApplyTheme(7);
        QCOMPARE(qApp->styleSheet(), day);
    }

    // ---- language ------------------------------------------------------------------------------
    void languageSwitchAndBack()
    {
        // Open both modal panels once, as the operator would, so their texts are set.
        closeModalSoon();
        w->ui.action_connection->trigger();
        closeModalSoon();
        w->ui.action_telemetry_info->trigger();
        QCoreApplication::processEvents();

        // Every page of everything once shown (some widgets are made on their first show).
        const QStringList clippedChinese = clippedEverywhere();
        for (const QString& c : clippedChinese)
            qWarning("clipped: %s", qPrintable(c));
        QVERIFY2(clippedChinese.isEmpty(), qPrintable(clippedChinese.join(QLatin1Char('\n'))));

        QMap<QString, QString> before = textCensus(w);
        QVERIFY(before.size() > 400);
        int chineseBefore = 0;
        for (const QString& t : before)
            chineseBefore += hasChinese(t) ? 1 : 0;
        QVERIFY(chineseBefore > 250);

        // The user's typing into the scan fields is undone by the switch.
        w->ui.lineEdit_12->setText(QStringLiteral("33"));
        w->ui.lineEdit_11->setText(QStringLiteral("7"));

        switchLanguage(1);
        closeModalSoon();
        w->ui.action_connection->trigger();
        closeModalSoon();
        w->ui.action_telemetry_info->trigger();
        QCoreApplication::processEvents();
        const QMap<QString, QString> english = textCensus(w);
        QStringList untranslated;
        // The settings dialog's own texts are judged by the settings dialog's test.
        for (auto it = english.cbegin(); it != english.cend(); ++it)
            if (hasChinese(it.value()) && !it.key().startsWith(QLatin1String("dialogSettings")))
                untranslated << it.key() + QStringLiteral(" = ") + it.value();
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
        const QStringList clippedEnglish = clippedEverywhere();
        for (const QString& c : clippedEnglish)
            qWarning("clipped: %s", qPrintable(c));
        QVERIFY2(clippedEnglish.isEmpty(), qPrintable(clippedEnglish.join(QLatin1Char('\n'))));
        QCOMPARE(w->ui.groupBox_33->title(), QStringLiteral("Scan"));
        QCOMPARE(w->ui.comboBox_4->itemText(0), QStringLiteral("White Hot"));
        QCOMPARE(w->ui.comboBox_5->itemText(0), QStringLiteral("None"));
        for (int i = 1; i < 8; ++i)
            QCOMPARE(w->ui.comboBox_5->itemText(i), QString::number(i));
        QCOMPARE(w->ui.comboBox_10->currentIndex(), 1);
        QCOMPARE(w->ui.comboBox_11->currentIndex(), 2);
        QCOMPARE(w->ui.lineEdit_12->text(), QStringLiteral("0"));
        QCOMPARE(w->ui.lineEdit_11->text(), QStringLiteral("-15"));

        // English side tabs: east tabs "Control" and "Extended Control".
        auto* tabs = w->m_ctrlTabsHolder->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabPosition(), QTabWidget::East);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Control"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Extended Control"));
        tabs->setCurrentIndex(1);
        QCOMPARE(w->ui.tabWidget->currentIndex(), 1);
        tabs->setCurrentIndex(0);

        switchLanguage(0);
        closeModalSoon();
        w->ui.action_connection->trigger();
        closeModalSoon();
        w->ui.action_telemetry_info->trigger();
        QCoreApplication::processEvents();
        // What the operator typed (the guidance and geographic fields among them) is kept
        // through the switch, like every other text.
        QMap<QString, QString> after = textCensus(w);
        QStringList differ;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (after.value(it.key()) != it.value())
                differ << it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" -> ") + after.value(it.key());
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                differ << it.key() + QStringLiteral(" is new");
        QVERIFY2(differ.isEmpty(), qPrintable(differ.join(QLatin1Char('\n'))));

        // Chinese side tabs: two vertical buttons again, no tab widget.
        QVERIFY(!w->m_ctrlTabsHolder->findChild<QTabWidget*>());
        const auto buttons = w->m_ctrlTabsHolder->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(1)->text(), QString::fromUtf8("扩\n展\n控\n制"));
        buttons.at(1)->click();
        QCOMPARE(w->ui.tabWidget->currentIndex(), 1);
        buttons.at(0)->click();
        QCOMPARE(w->ui.tabWidget->currentIndex(), 0);
    }

    // Every page of the settings dialog (the SBUS page's reverse boxes and the common page's
    // layout choices among them) is judged by the clipping check in both themes and both
    // languages, at the dialog's size on this screen: every text whole, no control running into
    // another or across a group box's frame. Made too narrow for their texts, reaching past their
    // page, across a box's frame or onto a neighbour, controls are reported.
    void settingsChoicesWhole()
    {
        PlayerSettingsDlg* dlg = w->SettingsDialog();
        QList<QWidget*> watched;
        for (int i = 5; i <= 11; ++i)
            watched << dlg->findChild<QCheckBox*>(QStringLiteral("checkBox_%1").arg(i));
        watched << dlg->ui.rbtn_videoWin1 << dlg->ui.rbtn_videoWin2 << dlg->ui.rbtn_videoWinLR
                << dlg->ui.rbtn_videoWinTB;
        QVERIFY(!watched.contains(nullptr));
        QCOMPARE(dlg->ui.checkBox_5->text(), QStringLiteral("反向"));
        QCOMPARE(dlg->ui.rbtn_videoWinTB->text(), QStringLiteral("上下分屏"));
        const int page = dlg->ui.stackedWidget->currentIndex();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // Every page with controls of its own (the encoder page shows the payload's web page).
        auto judge = [&](QStringList* judged) {
            QStringList clipped;
            for (int i = 0; i < dlg->ui.stackedWidget->count(); ++i) {
                if (dlg->ui.stackedWidget->widget(i) == dlg->ui.page_encoder)
                    continue;
                dlg->onPageChanged(i);
                settleLayouts(dlg);
                clipped << clippedTexts(dlg, judged) << crowdedControls(dlg);
            }
            return clipped;
        };
        for (int theme = 0; theme < 2; ++theme) {
            w->ApplyTheme(theme);
            for (int language = 0; language < 2; ++language) {
                switchLanguage(language);
                QStringList judged;
                const QStringList clipped = judge(&judged);
                const QString where = QStringLiteral("theme %1, language %2").arg(theme).arg(language);
                for (QWidget* wd : watched)
                    QVERIFY2(judged.contains(wd->objectName()), qPrintable(where + QStringLiteral(": ") + wd->objectName() + QStringLiteral(" not judged")));
                QVERIFY2(clipped.isEmpty(), qPrintable(where + QStringLiteral(":\n") + clipped.join(QLatin1Char('\n'))));
            }
        }
        // Cut or crowded on purpose (English, night theme): each way is reported.
        const struct {
            QWidget* widget;
            QRect geometry;  // relative to its own: x, y moved by, width and height if not 0
            QWidget* holder; // and its holder (if any) widened by
            int grow;
            QString report;
        } cuts[] = {
            {dlg->ui.checkBox_8, QRect(0, 0, 40, 0), nullptr, 0, QStringLiteral("checkBox_8 \"%1\" needs")},  // too narrow
            // Past the page's right edge by 20 px, wherever the form puts it.
            {dlg->ui.checkBox_8, QRect(dlg->ui.checkBox_8->parentWidget()->width() - dlg->ui.checkBox_8->x() - dlg->ui.checkBox_8->width() + 20, 0, 0, 0),
             nullptr, 0, QStringLiteral("checkBox_8 runs off")},
            {dlg->ui.rbtn_videoWinTB, QRect(0, 0, 90, 0), nullptr, 0, QStringLiteral("rbtn_videoWinTB \"%1\" needs")},
            // As the form once had it: across the left line of the encoder's box beside it.
            {dlg->ui.rbtn_videoWinTB, QRect(25, 0, 180, 0), dlg->ui.groupBox_2, 60,
             QStringLiteral("rbtn_videoWinTB crosses the frame of pageScroll/qt_scrollarea_viewport/stackedWidget/page_common/groupBox")},
            // Over the field it explains (the hint has a row of its own under the field).
            {dlg->ui.label_95, QRect(dlg->ui.lineEdit_15->x() + 10 - dlg->ui.label_95->x(), dlg->ui.lineEdit_15->y() - dlg->ui.label_95->y(), 0, 0),
             nullptr, 0, QStringLiteral("lineEdit_15 overlaps")},
        };
        for (const auto& c : cuts) {
            const QRect was = c.widget->geometry();
            const QRect holderWas = c.holder ? c.holder->geometry() : QRect();
            if (c.holder)
                c.holder->resize(holderWas.width() + c.grow, holderWas.height());
            c.widget->setGeometry(was.x() + c.geometry.x(), was.y() + c.geometry.y(),
                                  c.geometry.width() ? c.geometry.width() : was.width(),
                                  c.geometry.height() ? c.geometry.height() : was.height());
            const QStringList clipped = judge(nullptr);
            c.widget->setGeometry(was);
            if (c.holder)
                c.holder->setGeometry(holderWas);
            auto* button = qobject_cast<QAbstractButton*>(c.widget);
            const QString report = c.report.contains(QLatin1String("%1")) && button ? c.report.arg(button->text()) : c.report;
            QVERIFY2(clipped.join(QLatin1Char('|')).contains(report),
                     qPrintable(report + QStringLiteral(" not reported: ") + clipped.join(QLatin1Char('|'))));
        }
        w->ApplyTheme(0);
        switchLanguage(0);
        dlg->onPageChanged(page);
        dlg->hide();
    }

    // ---- video layouts -------------------------------------------------------------------------
    void videoLayouts()
    {
        QSplitter* s = w->ui.splitter;
        QAction* acts[4] = {w->ui.action_videoWin1, w->ui.action_videoWin2, w->ui.action_videoWinLR,
                            w->ui.action_videoWinTB};
        auto checkedOnly = [&](int mode) {
            for (int i = 0; i < 4; ++i)
                if (acts[i]->isChecked() != (i == mode))
                    return false;
            return true;
        };
        auto near = [](int a, int b) { return qAbs(a - b) <= 1; };

        acts[2]->trigger();
        QCoreApplication::processEvents();
        QVERIFY(checkedOnly(2));
        QCOMPARE(s->orientation(), Qt::Horizontal);
        QCOMPARE(s->handleWidth(), 5);
        QVERIFY2(near(s->sizes().at(0), s->sizes().at(1)), qPrintable(QString::number(s->sizes().at(0))));
        QCOMPARE(s->sizes().at(0) + s->sizes().at(1) + 5, s->width());

        acts[0]->trigger();
        QCoreApplication::processEvents();
        QVERIFY(checkedOnly(0));
        QCOMPARE(s->handleWidth(), 0);
        QCOMPARE(s->sizes(), QList<int>({s->width(), 0}));

        acts[3]->trigger();
        QCoreApplication::processEvents();
        QVERIFY(checkedOnly(3));
        QCOMPARE(s->orientation(), Qt::Vertical);
        QCOMPARE(s->handleWidth(), 5);
        QVERIFY(near(s->sizes().at(0), s->sizes().at(1)));
        // The turned splitter lays its children out in a pass of its own.
        QTRY_COMPARE(w->ui.videoWin1->height(), s->sizes().at(0));

        // Window 1 alone after top/bottom: the splitter stays vertical, its handle 0 px.
        acts[0]->trigger();
        QCoreApplication::processEvents();
        QVERIFY(checkedOnly(0));
        QCOMPARE(s->orientation(), Qt::Vertical);
        QCOMPARE(s->handleWidth(), 0);
        QCOMPARE(s->sizes(), QList<int>({s->height(), 0}));

        acts[1]->trigger();
        QCoreApplication::processEvents();
        QVERIFY(checkedOnly(1));
        QCOMPARE(s->sizes(), QList<int>({0, s->height()}));

        // A mode outside 0..3 changes nothing.
        w->SetVideoDisplayMode(5);
        QVERIFY(checkedOnly(1));
        QCOMPARE(s->sizes(), QList<int>({0, s->height()}));

        acts[0]->trigger();
        s->setOrientation(Qt::Horizontal);
        QCoreApplication::processEvents();
    }

    // ---- frameless move and resize -----------------------------------------------------------------
    void edgeResize()
    {
        const QRect start(200, 150, 1200, 800);
        setNormalGeometry(start);
        QCOMPARE(w->minimumWidth(), 800);

        // Hover cursor by zone.
        w->UpdateEdgeCursor(QPoint(201, 151));
        QCOMPARE(w->cursor().shape(), Qt::SizeFDiagCursor);
        w->UpdateEdgeCursor(QPoint(1398, 949));
        QCOMPARE(w->cursor().shape(), Qt::SizeFDiagCursor);
        w->UpdateEdgeCursor(QPoint(800, 500));
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

        // Left edge: 4 px in starts a resize, 5 px in does not.
        mouse(QEvent::MouseButtonPress, QPoint(205, 500), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->GetResizeZone(), 0);
        mouse(QEvent::MouseButtonRelease, QPoint(205, 500), Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, QPoint(204, 500), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->GetResizeZone(), int(EDGE_LEFT));
        mouse(QEvent::MouseMove, QPoint(304, 520), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(w->geometry(), QRect(300, 150, 1100, 800));
        // Width 801 is applied, exactly 800 is not: the right edge never moves.
        mouse(QEvent::MouseMove, QPoint(603, 520), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(w->geometry(), QRect(599, 150, 801, 800));
        mouse(QEvent::MouseMove, QPoint(604, 520), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, QPoint(900, 520), Qt::NoButton, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(w->geometry(), QRect(599, 150, 801, 800));
        // Releasing another button ends the resize.
        mouse(QEvent::MouseButtonRelease, QPoint(900, 520), Qt::RightButton, Qt::LeftButton, w);
        QCOMPARE(w->GetResizeZone(), 0);
        mouse(QEvent::MouseButtonRelease, QPoint(900, 520), Qt::LeftButton, Qt::NoButton, w);

        // Every pixel of the 5 px margin resizes, whatever child of the window lies under it:
        // the right edge over the pages, the top edge over a tool button of the title strip.
        setNormalGeometry(start);
        settleLayouts(w);
        QWidget* tool = w->ui.mainToolBar->widgetForAction(w->ui.mainToolBar->actions().value(0));
        QVERIFY(tool);
        const int toolX = start.x() + tool->mapTo(w, tool->rect().center()).x();
        const struct { QPoint at; int zone; QPoint to; QRect expected; } margins[] = {
            {QPoint(1396, 500), EDGE_RIGHT, QPoint(1346, 520), QRect(200, 150, 1150, 800)},
            {QPoint(toolX, 153), EDGE_TOP, QPoint(toolX, 113), QRect(200, 110, 1200, 840)},
        };
        for (const auto& m : margins) {
            setNormalGeometry(start);
            QWidget* under = w->childAt(w->mapFromGlobal(m.at));
            QVERIFY2(under && under != w, "a child of the window lies under the margin");
            mouse(QEvent::MouseButtonPress, m.at, Qt::LeftButton, Qt::LeftButton);
            QCOMPARE(w->GetResizeZone(), m.zone);
            mouse(QEvent::MouseMove, m.to, Qt::NoButton, Qt::LeftButton, w);
            QTRY_COMPARE(w->geometry(), m.expected);
            mouse(QEvent::MouseButtonRelease, m.to, Qt::LeftButton, Qt::NoButton, w);
            QCOMPARE(w->GetResizeZone(), 0);
        }

        // A bottom-left drag that would be too narrow is dropped whole, height too.
        setNormalGeometry(start);
        mouse(QEvent::MouseButtonPress, QPoint(201, 948), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->GetResizeZone(), int(EDGE_BOTTOM_LEFT));
        mouse(QEvent::MouseMove, QPoint(651, 1000), Qt::NoButton, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(w->geometry(), start);
        mouse(QEvent::MouseMove, QPoint(251, 1000), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(w->geometry(), QRect(250, 150, 1150, 852));
        mouse(QEvent::MouseButtonRelease, QPoint(251, 1000), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(w->GetResizeZone(), 0);
    }

    // The title strip's top margin resizes; the rest of the strip moves the window, and a move
    // clears any resize state.
    void titleStrip()
    {
        const QRect start(200, 150, 1200, 800);
        setNormalGeometry(start);
        QWidget* title = w->ui.title;
        // A column of the strip's top margin that no tool button covers (a button takes its
        // presses).
        int topX = -1;
        for (int x = 300; x < title->width() - 200 && topX < 0; ++x)
            if (!title->childAt(x, 2) && !title->childAt(x + 10, 2))
                topX = x + 5;
        QVERIFY(topX > 0);
        const int gx = start.x() + title->mapTo(w, QPoint(topX, 0)).x();

        // Top margin: a resize, no move.
        mouse(QEvent::MouseButtonPress, QPoint(gx, 152), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->GetResizeZone(), int(EDGE_TOP));
        QVERIFY(!platform::manualWindowMoveActive());
        mouse(QEvent::MouseMove, QPoint(gx, 112), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(w->geometry(), QRect(200, 110, 1200, 840));
        mouse(QEvent::MouseButtonRelease, QPoint(gx, 112), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(w->GetResizeZone(), 0);

        // Top-left corner of the strip: both edges.
        setNormalGeometry(start);
        mouse(QEvent::MouseButtonPress, QPoint(201, 151), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->GetResizeZone(), int(EDGE_TOP_LEFT));
        mouse(QEvent::MouseMove, QPoint(181, 131), Qt::NoButton, Qt::LeftButton);
        QTRY_COMPARE(w->geometry(), QRect(180, 130, 1220, 820));
        mouse(QEvent::MouseButtonRelease, QPoint(181, 131), Qt::LeftButton, Qt::NoButton);

        // Inside the strip: a move that follows the pointer and leaves no resize state behind.
        // These events take the window system's road (the move starts once the press has been
        // delivered, while the button is still down).
        setNormalGeometry(start);
        w->m_resizeZone = EDGE_TOP;  // as a lost release would leave it
        QWindow* win = w->windowHandle();
        // A free spot of the strip (not a tool button, which takes its presses).
        int freeX = -1;
        for (int x = 20; x < title->width() - 40 && freeX < 0; ++x) {
            bool free = true;
            for (int dx = 0; dx < 20 && free; ++dx)
                free = title->childAt(x + dx, 25) == nullptr;
            if (free)
                freeX = x + 10;
        }
        QVERIFY(freeX > 0);
        const QPoint press = title->mapTo(w, QPoint(freeX, 25));
        QWidget* under = w->childAt(press);
        QVERIFY(under == title || title->isAncestorOf(under));
        QTest::mousePress(win, Qt::LeftButton, {}, press);
        QCOMPARE(w->GetResizeZone(), 0);
        QTRY_VERIFY(platform::manualWindowMoveActive());  // no window manager on this display
        QTest::mouseMove(win, press + QPoint(40, 30));
        QTRY_COMPARE(w->geometry(), start.translated(40, 30));
        // The window moved under the pointer: the pointer is at the press point again.
        QTest::mouseMove(win, press + QPoint(-100, -20));
        QTRY_COMPARE(w->geometry(), start.translated(-60, 10));
        QTest::mouseRelease(win, Qt::LeftButton, {}, press + QPoint(0, 0));
        QTRY_VERIFY(!platform::manualWindowMoveActive());
        QCOMPARE(w->GetResizeZone(), 0);
        QCOMPARE(w->geometry(), start.translated(-60, 10));

        // A click (press and release at once) starts no move.
        QTest::mouseClick(win, Qt::LeftButton, {}, press);
        QTest::qWait(50);
        QVERIFY(!platform::manualWindowMoveActive());

        // Any button moves from the strip: a right press also ends a stale resize state.
        w->m_resizeZone = EDGE_LEFT;
        QTest::mousePress(win, Qt::RightButton, {}, press);
        QCOMPARE(w->GetResizeZone(), 0);
        QTRY_VERIFY(platform::manualWindowMoveActive());
        QTest::mouseRelease(win, Qt::RightButton, {}, press);
        QTRY_VERIFY(!platform::manualWindowMoveActive());
    }

    void maximizeButton()
    {
        // From the maximised start (no normal rectangle of its own) "restore" makes the window
        // smaller than the work area, inside it.
        w->ShowMaximizedOnWorkArea();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
        w->setGeometry(w->screen()->availableGeometry());  // as the start leaves the normal rectangle
        w->setWindowState(Qt::WindowMaximized);
        w->ui.toolButton_2->click();
        QTRY_VERIFY(!w->isMaximized());
        const QRect area = w->screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(w->geometry()) && w->width() < area.width() - 100 && w->height() < area.height() - 100,
                     qPrintable(QStringLiteral("restored to %1 x %2").arg(w->width()).arg(w->height())));
        setNormalGeometry(QRect(200, 150, 1200, 800));
        w->ui.toolButton_2->click();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
        w->ui.toolButton_2->click();
        QTRY_VERIFY(!w->isMaximized());
    }

    // A work area shorter than the form's minimum height: a 1280 x 720 screen of 100 dots per
    // inch (a scale factor of 1.04 gives 1228 x 691), or 2560 x 1440 at a factor of 2. The
    // maximised window takes the work area exactly, with its title strip and status bar whole
    // and the control pane shown; on this test's 1920 x 1080 screen the form's minimum stays.
    void smallWorkArea()
    {
        const bool ctrlShown = w->ui.tabWidget->isVisible();
        if (!ctrlShown)
            w->m_btnCtrlPane->click();
        const QSize formMinimum = w->minimumSize();
        QCOMPARE(formMinimum, QSize(800, 700));
        for (const QRect area : {QRect(0, 0, 1228, 691), QRect(0, 0, 1366, 600)}) {
            const QString at = QStringLiteral("%1x%2: ").arg(area.width()).arg(area.height());
            w->FitMinimumToArea(area);
            QCOMPARE(w->minimumSize(), QSize(800, 700).boundedTo(area.size()));
            setNormalGeometry(area);
            settleLayouts(w);
            QCOMPARE(w->geometry(), area);
            QVERIFY2(w->minimumSizeHint().height() <= area.height(), qPrintable(at + QStringLiteral("layout taller than the area")));
            for (QWidget* part : {static_cast<QWidget*>(w->ui.title), static_cast<QWidget*>(w->ui.statusBar)}) {
                const QRect r(part->mapTo(w, QPoint(0, 0)), part->size());
                QVERIFY2(part->isVisible() && w->rect().contains(r) && r.height() >= part->minimumSizeHint().height(),
                         qPrintable(at + part->objectName() + QStringLiteral(" at %1,%2 %3x%4 in %5x%6")
                                             .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                             .arg(w->width()).arg(w->height())));
            }
            QVERIFY2(w->ui.tabWidget->isVisible() && w->ui.tabWidget->height() > 200, qPrintable(at + QStringLiteral("no control pane")));
        }
        // The screen's own work area gives the form's minimum back.
        w->FitMinimumToScreen();
        QCOMPARE(w->minimumSize(), formMinimum);
        if (!ctrlShown)
            w->m_btnCtrlPane->click();
        w->ShowMaximizedOnWorkArea();
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
    }

    // ---- floating panes ---------------------------------------------------------------------------
    void floatingPanes()
    {
        setNormalGeometry(QRect(240, 120, 1500, 900));
        const int toolBar = w->ui.mainToolBar->height();
        const int central = w->ui.centralWidget->height();
        if (!w->ui.widget_stat->isVisible())
            w->m_btnStatPane->click();
        QTRY_VERIFY(w->ui.widget_stat->isVisible());

        // The poll places the pane and its button.
        const QRect win = w->geometry();
        QTRY_COMPARE(w->m_statPaneHolder->pos(), QPoint(win.x() + 2, win.y() + toolBar));
        QTRY_COMPARE(w->m_statPaneHolder->height(), central - 52);
        const int btnY = win.y() + toolBar + central / 2 - w->m_btnStatPane->height() / 2;
        QTRY_COMPARE(w->m_statPaneBtnHolder->pos(), QPoint(win.x() + w->ui.widget_stat->width() + 2, btnY));
        QCOMPARE(w->m_btnStatPane->text(), QStringLiteral("<"));

        // The control-pane button sits at the status-pane button's screen height, its right edge
        // on the video area's right edge.
        const int videoRight = w->mapToGlobal(QPoint(w->ui.widget_video->geometry().right(), 0)).x();
        QTRY_COMPARE(w->m_ctrlPaneBtnHolder->pos(), QPoint(videoRight - 20, btnY));

        // Moving the window carries the panes along.
        setNormalGeometry(QRect(300, 200, 1500, 900));
        const QRect moved = w->geometry();
        QTRY_COMPARE(w->m_statPaneHolder->pos(), QPoint(moved.x() + 2, moved.y() + toolBar));
        const int btnY2 = moved.y() + toolBar + w->ui.centralWidget->height() / 2 - w->m_btnStatPane->height() / 2;
        QTRY_COMPARE(w->m_statPaneBtnHolder->pos().y(), btnY2);
        QTRY_COMPARE(w->m_ctrlPaneBtnHolder->pos().y(), btnY2);

        // Hiding the pane puts its button at the window's edge with ">".
        w->m_btnStatPane->click();
        QTRY_VERIFY(!w->ui.widget_stat->isVisible());
        QTRY_COMPARE(w->m_statPaneBtnHolder->pos(), QPoint(moved.x() + 2, btnY2));
        QCOMPARE(w->m_btnStatPane->text(), QStringLiteral(">"));
        w->m_btnStatPane->click();

        // Control area: shown with ">", the side tabs follow it.
        const bool shown = w->ui.tabWidget->isVisible();
        w->m_btnCtrlPane->click();
        QCOMPARE(w->ui.tabWidget->isVisible(), !shown);
        QCOMPARE(w->m_btnCtrlPane->text(), shown ? QStringLiteral("<") : QStringLiteral(">"));
        QCOMPARE(w->m_ctrlTabsHolder->isVisible(), !shown);
        w->m_btnCtrlPane->click();
        QCOMPARE(w->ui.tabWidget->isVisible(), shown);

        // Tips over the video windows while they record; the replay pane centred under window 1.
        w->m_video[0].playing = w->m_video[0].recording = true;
        w->PlaceTipDialogs();
        QCOMPARE(w->m_video[0].tip()->pos(), w->ui.videoWin1->mapToGlobal(QPoint(0, 5)));
        // With the frame-rate line drawn, the blinking tip sits below it, never over it.
        w->AppConfig()->show_fps = true;
        w->PlaceTipDialogs();
        QVERIFY(w->m_video[0].tip()->pos().y() - w->ui.videoWin1->mapToGlobal(QPoint(0, 0)).y()
                >= OsdLineBottom(w->m_osdFont) / w->devicePixelRatioF());
        w->AppConfig()->show_fps = false;
        w->m_video[0].playing = w->m_video[0].recording = false;
        w->m_replayState = REPLAY_PAUSED;
        w->PlacePlayCtrlPane();
        QVERIFY(w->m_playCtrlHolder->isVisible());
        const QRect c = w->ui.centralWidget->geometry();
        QCOMPARE(w->m_playCtrlHolder->pos(),
                 QPoint(moved.x() + c.x() + (w->ui.videoWin1->width() - w->m_panePlayCtrl->width()) / 2,
                        moved.y() + c.y() + w->ui.videoWin1->height() - w->m_panePlayCtrl->height() - 2));
        w->m_replayState = REPLAY_NONE;
        w->m_playCtrlHolder->hide();

        // Status pages: no wrap-around.
        QStackedWidget* pages = w->ui.stackedWidget;
        pages->setCurrentIndex(0);
        w->OnButtonPagePrevClicked(false);
        QCOMPARE(pages->currentIndex(), 0);
        pages->setCurrentIndex(pages->count() - 1);
        w->OnButtonPageNextClicked(false);
        QCOMPARE(pages->currentIndex(), pages->count() - 1);
        w->OnButtonPagePrevClicked(false);
        QCOMPARE(pages->currentIndex(), pages->count() - 2);
    }

    // ---- telemetry-information panel -------------------------------------------------------------
    // The degree-Celsius sign of the over-temperature and image-centre rows is drawn (its font
    // has the glyph, in both languages), and no caption touches the panel's left border.
    void telemetryPanelTexts()
    {
        Ui_ui_sei_info& form = w->seiInfoForm();
        QWidget* panel = &w->seiInfoPanel();
        for (int lang = 0; lang < 2; ++lang) {
            switchLanguage(lang);
            panel->show();
            settleLayouts(panel);
            for (QLabel* row : {form.label_60, form.label_64}) {
                QVERIFY2(row->text().contains(QChar(0x2103)), qPrintable(row->text()));
                // Drawn: no blank as wide as the sign inside the text (a font may list the sign and
                // draw it empty, leaving a hole between the brackets).
                const QImage img = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QRgb ground = img.pixel(img.width() - 1, img.height() / 2);
                QVector<bool> inked(img.width(), false);
                for (int x = 0; x < img.width(); ++x)
                    for (int y = 0; y < img.height() && !inked[x]; ++y)
                        inked[x] = qAbs(qGray(img.pixel(x, y)) - qGray(ground)) > 80;
                const int first = inked.indexOf(true), last = inked.lastIndexOf(true);
                QVERIFY(first >= 0);
                int gap = 0, run = 0;
                for (int x = first; x <= last; ++x) {
                    run = inked[x] ? 0 : run + 1;
                    gap = qMax(gap, run);
                }
                const int sign = QFontMetrics(row->font()).horizontalAdvance(QChar(0x2103));
                QVERIFY2(gap < sign, qPrintable(QStringLiteral("a blank of %1 px in \"%2\" (the sign is %3 px wide)")
                                                    .arg(gap).arg(row->text()).arg(sign)));
            }
            // Captions keep a margin from the panel's left border.
            for (QLabel* l : panel->findChildren<QLabel*>()) {
                if (!l->isVisible() || l->text().isEmpty() || l->parentWidget() == form.widget_30)
                    continue;
                const int left = l->mapTo(panel, QPoint(0, 0)).x() + l->contentsRect().x() + l->margin() + qMax(0, l->indent());
                QVERIFY2(left >= 6, qPrintable(QStringLiteral("%1 starts %2 px from the border").arg(l->objectName()).arg(left)));
            }
            panel->hide();
        }
        switchLanguage(0);
    }

    // Every label that shows a degree-Celsius sign draws it, in both languages: the status pane's
    // temperatures (the values the telemetry decoder words with the sign), the information
    // panel's rows and any other label of the station's windows whose text holds it. The sign is
    // drawn where the label's text up to the sign differs from its text without it (a font that
    // lists the sign but draws it blank leaves the two alike).
    void celsiusSignDrawnOnEveryLabel()
    {
        const QChar sign(0x2103);
        if (!w->ui.widget_stat->isVisible())
            w->m_btnStatPane->click();
        QTRY_VERIFY(w->ui.widget_stat->isVisible());
        QWidget* shownPage = w->ui.stackedWidget->currentWidget();
        QWidget* panel = &w->seiInfoPanel();
        panel->show();
        // Temperatures of -5.7 and 98.7 degrees.
        w->m_podTelemetry[37] = uint8_t(-57 & 0xFF);
        w->m_podTelemetry[38] = uint8_t((-57 >> 8) & 0xFF);
        w->m_podTelemetry[58] = uint8_t(987 & 0xFF);
        w->m_podTelemetry[59] = uint8_t(987 >> 8);
        QStringList fromDecoder;
        for (const auto& t : DecodePodStatus(w->m_podTelemetry))
            if (t.text.contains(sign))
                fromDecoder << QLatin1String(t.label);
        QVERIFY(fromDecoder.size() >= 2);
        for (int lang = 0; lang < 2; ++lang) {
            switchLanguage(lang);
            w->ShowPodTelemetry();
            QList<QLabel*> labels;
            QStringList names;
            // Each page of the status pane in turn shows its labels.
            for (int page = 0; page < w->ui.stackedWidget->count(); ++page) {
                w->ui.stackedWidget->setCurrentIndex(page);
                settleLayouts(w);
                settleLayouts(panel);
                for (QWidget* x : QApplication::allWidgets())
                    if (auto* l = qobject_cast<QLabel*>(x);
                        l && l->isVisible() && l->text().contains(sign) && !labels.contains(l)) {
                        labels << l;
                        names << l->objectName();
                    }
            }
            for (const QString& n : fromDecoder)
                QVERIFY2(names.contains(n), qPrintable(n + " not among " + names.join(' ')));
            QVERIFY2(labels.size() > fromDecoder.size(), qPrintable(names.join(' ')));
            for (QLabel* l : labels) {
                for (int page = 0; page < w->ui.stackedWidget->count(); ++page)
                    if (w->ui.stackedWidget->widget(page)->isAncestorOf(l))
                        w->ui.stackedWidget->setCurrentIndex(page);
                QVERIFY2(l->isVisible(), qPrintable(l->objectName()));
                const QString text = l->text();
                const Qt::Alignment align = l->alignment();
                l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                auto shot = [l](const QString& t) {
                    l->setText(t);
                    return l->grab().toImage().convertToFormat(QImage::Format_RGB32);
                };
                const int at = text.indexOf(sign);
                const QImage with = shot(text.left(at + 1));
                const QImage without = shot(text.left(at));
                l->setText(text);
                l->setAlignment(align);
                QCOMPARE(with.size(), without.size());
                int inked = 0;
                for (int y = 0; y < with.height(); ++y)
                    for (int x = 0; x < with.width(); ++x) {
                        const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
                        inked += qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)))) > 60;
                    }
                QVERIFY2(inked >= 8, qPrintable(QStringLiteral("%1 \"%2\" (font %3): the sign left %4 pixels")
                                                    .arg(l->objectName(), text, l->font().family())
                                                    .arg(inked)));
            }
        }
        switchLanguage(0);
        w->ui.stackedWidget->setCurrentWidget(shownPage);
        panel->hide();
        w->m_btnStatPane->click();
    }

    // ---- settings dialog looks -------------------------------------------------------------------
    // The SBUS bars: in the night theme the unlit half is dark like the page (not a white
    // block); in the day theme it stays white beside the blue lit half, and the action text
    // keeps a gap to the value at the bar's end ("红外调色板" and "1800").
    void sbusBars()
    {
        PlayerSettingsDlg* dlg = w->SettingsDialog();
        auto* bar = dlg->findChild<sbus_control*>(QStringLiteral("widget_22"));
        QVERIFY(bar);
        auto meanGray = [](const QImage& img) {
            qint64 sum = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    sum += qGray(img.pixel(x, y));
            return int(sum / qMax(1, img.width() * img.height()));
        };
        // Ink columns of a label's drawing, in the coordinates of its parent.
        auto inkColumns = [](QLabel* l) {
            const QImage img = l->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRgb ground = img.pixel(0, 0);
            int first = -1, last = -1;
            for (int x = 0; x < img.width(); ++x)
                for (int y = 0; y < img.height(); ++y)
                    if (qAbs(qGray(img.pixel(x, y)) - qGray(ground)) > 80) {
                        if (first < 0)
                            first = x;
                        last = x;
                        break;
                    }
            return qMakePair(first < 0 ? -1 : l->x() + first, last < 0 ? -1 : l->x() + last);
        };
        for (int theme : {1, 0}) {
            w->ApplyTheme(theme);
            dlg->show();
            dlg->onPageChanged(2);
            settleLayouts(dlg);
            bar->setChecked(false);  // the left half lit
            QCoreApplication::processEvents();
            const QList<QWidget*> halves = bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            QCOMPARE(halves.size(), 2);
            QWidget* right = halves[0]->x() > halves[1]->x() ? halves[0] : halves[1];
            QWidget* left = right == halves[0] ? halves[1] : halves[0];
            const int lit = meanGray(left->grab().toImage().convertToFormat(QImage::Format_RGB32));
            const int plain = meanGray(right->grab().toImage().convertToFormat(QImage::Format_RGB32));
            if (theme == 1) {
                // The lit half stands out from the dark one.
                QVERIFY2(plain < 90 && lit > plain + 40,
                         qPrintable(QStringLiteral("night: unlit half %1, lit %2").arg(plain).arg(lit)));
            } else {
                QVERIFY2(plain > 200 && lit < 160, qPrintable(QStringLiteral("day: unlit %1, lit %2").arg(plain).arg(lit)));
                QLabel* text = nullptr;
                QLabel* end = nullptr;
                for (QLabel* l : right->findChildren<QLabel*>()) {
                    if (l->text() == QStringLiteral("1800"))
                        end = l;
                    else if (l->text() == QStringLiteral("红外调色板"))
                        text = l;
                }
                QVERIFY(text && end);
                const int textRight = inkColumns(text).second, endLeft = inkColumns(end).first;
                QVERIFY2(textRight >= 0 && endLeft >= 0 && endLeft - textRight >= 8,
                         qPrintable(QStringLiteral("text ends at %1, the value starts at %2").arg(textRight).arg(endLeft)));
            }
            bar->setChecked(true);
        }
        dlg->hide();
    }

    // The status pane shown over the video while telemetry values change: no row of it is
    // left unpainted (a translucent holder shows such a row as a black line across the values).
    void statusPaneValuesRepaint()
    {
        if (!w->ui.widget_stat->isVisible())
            w->m_btnStatPane->click();
        QTRY_VERIFY(w->ui.widget_stat->isVisible());
        w->ui.stackedWidget->setCurrentWidget(w->ui.page);
        QWidget* holder = w->m_statPaneHolder;
        PaintWatch painted(holder);
        holder->update();
        QTRY_VERIFY(painted.settled());
        const int x0 = w->ui.m_fldVLFov->mapTo(holder, QPoint(0, 0)).x() + 2;
        const int x1 = w->ui.scrollAreaWidgetContents->mapTo(holder, QPoint(0, 0)).x() + w->ui.scrollAreaWidgetContents->width() - 2;
        const int y1 = w->ui.m_fldRecvFdbk_17->mapTo(holder, QPoint(0, 0)).y() + w->ui.m_fldRecvFdbk_17->height();
        for (int round = 0; round < 6; ++round) {
            // A new record: every value of the page changes.
            for (int i = 0; i < int(sizeof(w->m_podTelemetry)); ++i)
                w->m_podTelemetry[i] = uint8_t(i * 7 + round * 13);
            painted.reset();
            w->ShowPodTelemetry();
            QTRY_VERIFY(painted.settled());
            const QPoint g = holder->mapToGlobal(QPoint(0, 0));
            const QImage shown = holder->screen()->grabWindow(0, g.x(), g.y(), holder->width(), holder->height())
                                     .toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < qMin(y1, shown.height()); ++y) {
                int unpainted = 0;
                for (int x = x0; x < x1; ++x)
                    unpainted += (shown.pixel(x, y) & 0xffffff) == 0 ? 1 : 0;
                QVERIFY2(unpainted < (x1 - x0) / 2,
                         qPrintable(QStringLiteral("record %1: row %2 of the pane unpainted across the values").arg(round).arg(y)));
            }
        }
        w->m_btnStatPane->click();
    }

    // ---- small screens ----------------------------------------------------------------------------
    // Problems met on a 1366 x 768 laptop and at the window's minimum size: every tool-bar
    // button stands whole on its bar, and every control of both control pages can be scrolled
    // into view, with a scroll bar to show there is more. On a 1920 x 1080 screen the form's
    // look stays: 45 px icons spaced 20 px, no scroll bar.
    void smallWindows()
    {
        const bool ctrlShown = w->ui.tabWidget->isVisible();
        if (!ctrlShown)
            w->m_btnCtrlPane->click();
        const QSize sizes[] = {QSize(1366, 740), QSize(1100, 720), QSize(800, 700)};
        for (const QSize& size : sizes) {
            setNormalGeometry(QRect(QPoint(10, 10), size));
            settleLayouts(w);
            const QString at = QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height());
            const QRect titleButtons(w->ui.test_2->mapTo(w, QPoint(0, 0)), w->ui.test_2->size());
            int actions = 0;
            for (QToolBar* bar : {w->ui.mainToolBar, w->ui.toolBar_2}) {
                for (QAction* a : bar->actions()) {
                    QWidget* b = bar->widgetForAction(a);
                    const QString name = at + (a->objectName().isEmpty() ? QStringLiteral("view menu") : a->objectName());
                    QVERIFY2(b && b->isVisible(), qPrintable(name + QStringLiteral(" not on its bar")));
                    const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
                    QVERIFY2(bar->rect().contains(QRect(b->pos(), b->size())), qPrintable(name + QStringLiteral(" cut by its bar")));
                    QVERIFY2(w->rect().contains(r) && !r.intersects(titleButtons),
                             qPrintable(name + QStringLiteral(" outside the strip")));
                    ++actions;
                }
            }
            QCOMPARE(actions, 10);
            for (int page = 0; page < 2; ++page) {
                w->ui.tabWidget->setCurrentIndex(page);
                settleLayouts(w);
                auto* area = qobject_cast<QScrollArea*>(w->ui.tabWidget->currentWidget()->findChild<QScrollArea*>());
                QVERIFY(area && area->widget());
                QWidget* content = area->widget();
                if (content->height() > area->viewport()->height())
                    QVERIFY2(area->verticalScrollBar()->isVisible(), qPrintable(at + QStringLiteral("no scroll bar")));
                int controls = 0;
                for (QWidget* c : content->findChildren<QWidget*>()) {
                    if (!c->isVisibleTo(content) || !(qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c)
                                                     || qobject_cast<QLineEdit*>(c) || qobject_cast<QSlider*>(c)))
                        continue;
                    if (qobject_cast<QComboBox*>(c->parentWidget()))
                        continue;
                    // The whole control (a line edit alone would ask for its text cursor only).
                    const QPoint centre = c->mapTo(content, c->rect().center());
                    area->ensureVisible(centre.x(), centre.y(), c->width() / 2 + 1, c->height() / 2 + 1);
                    QCoreApplication::processEvents();
                    const QRect r(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
                    QVERIFY2(area->viewport()->rect().contains(r),
                             qPrintable(at + objectPath(c, w) + QStringLiteral(" cannot be scrolled into view: at %1,%2 %3x%4 in %5x%6")
                                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                         .arg(area->viewport()->width()).arg(area->viewport()->height())));
                    ++controls;
                }
                QVERIFY(controls > 30);
                area->verticalScrollBar()->setValue(0);
            }
        }
        w->ui.tabWidget->setCurrentIndex(0);

        // The form's look on a full-size screen.
        w->ShowMaximizedOnWorkArea();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
        settleLayouts(w);
        for (QToolBar* bar : {w->ui.mainToolBar, w->ui.toolBar_2}) {
            QCOMPARE(bar->iconSize(), QSize(45, 45));
            QCOMPARE(bar->styleSheet(), QStringLiteral("spacing:20px;"));
            for (QAction* a : bar->actions())
                QVERIFY(bar->widgetForAction(a)->isVisible());
        }
        QCOMPARE(w->ui.label_102->minimumWidth(), 200);
        for (int page = 0; page < 2; ++page) {
            w->ui.tabWidget->setCurrentIndex(page);
            settleLayouts(w);
            QVERIFY(!w->ui.tabWidget->currentWidget()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
        }
        w->ui.tabWidget->setCurrentIndex(0);
        if (!ctrlShown)
            w->m_btnCtrlPane->click();
    }

    QString pageState(const QString& at)
    {
        settleLayouts(w);
        QStringList out;
        QWidget* tabs = w->ui.tabWidget;
        const QRect t(tabs->mapTo(w, QPoint(0, 0)), tabs->size());
        out << QStringLiteral("%1 win %2x%3 state %4 tabs %5..%6 (w %7 min %8) splitter %9 central %10").arg(at)
                   .arg(w->width()).arg(w->height()).arg(int(w->windowState())).arg(t.left()).arg(t.right()).arg(t.width())
                   .arg(tabs->minimumWidth()).arg(w->ui.splitter_2->width()).arg(w->ui.centralWidget->width())
            + QStringLiteral(" splitMinHint %1 videoMinHint %2 video %3 central minHint %4 win minHint %5 sizes %6,%7")
                  .arg(w->ui.splitter_2->minimumSizeHint().width()).arg(w->ui.widget_video->minimumSizeHint().width())
                  .arg(w->ui.widget_video->width()).arg(w->ui.centralWidget->minimumSizeHint().width()).arg(w->minimumSizeHint().width())
                  .arg(w->ui.splitter_2->sizes().value(1)).arg(w->ui.splitter_2->sizes().value(2));
        for (QScrollArea* area : {w->ui.scrollArea_3, w->ui.scrollArea_4}) {
            int right = 0;
            for (QGroupBox* box : area->widget()->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
                if (!box->isHidden())
                    right = qMax(right, box->x() + box->childrenRect().right() + 1);
            out << QStringLiteral("  %1 viewport %2x%3 content %4x%5 right %6 vbar max %7 vis %8 hbar max %9 vis %10")
                       .arg(area->objectName()).arg(area->viewport()->width()).arg(area->viewport()->height())
                       .arg(area->widget()->width()).arg(area->widget()->height()).arg(right)
                       .arg(area->verticalScrollBar()->maximum()).arg(area->verticalScrollBar()->isVisible())
                       .arg(area->horizontalScrollBar()->maximum()).arg(area->horizontalScrollBar()->isVisible());
        }
        return out.join(QLatin1Char('\n'));
    }

    // Why the control page shown now is not whole on the screen: a part of it past the window's
    // right edge, controls past the right of its viewport (there is no sideways scroll bar), or
    // content taller than the viewport without a vertical scroll bar. Empty when it is whole or
    // scrolls.
    QString pageCut(const QString& at)
    {
        settleLayouts(w);
        auto* tabs = w->ui.tabWidget;
        auto* area = qobject_cast<QScrollArea*>(tabs->currentWidget()->findChild<QScrollArea*>());
        if (!area || !tabs->isVisible())
            return at + QStringLiteral("no control page");
        const QRect t(tabs->mapTo(w, QPoint(0, 0)), tabs->size());
        if (!w->rect().contains(t))
            return at + QStringLiteral("%1 cut by the %2 px window: pane at %3..%4").arg(area->objectName())
                            .arg(w->width()).arg(t.left()).arg(t.right());
        QWidget* content = area->widget();
        int right = 0;
        for (QGroupBox* box : content->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (!box->isHidden())
                right = qMax(right, box->x() + box->childrenRect().right() + 1);
        QScrollBar* bar = area->verticalScrollBar();
        if (right > area->viewport()->width() && !area->horizontalScrollBar()->isVisible())
            return at + QStringLiteral("%1 cut at the right: controls reach %2 in a %3 px viewport (pane %4 px, %5 bar)")
                            .arg(area->objectName()).arg(right).arg(area->viewport()->width()).arg(tabs->width())
                            .arg(bar->isVisible() ? QStringLiteral("with a") : QStringLiteral("no"));
        if (content->height() > area->viewport()->height() && !bar->isVisible())
            return at + QStringLiteral("%1 taller than its viewport without a scroll bar").arg(area->objectName());
        return QString();
    }

    // Both control pages, the one shown first and back to it: the reasons either is cut.
    QStringList pagesCut(const QString& at)
    {
        QStringList cut;
        const int shown = w->ui.tabWidget->currentIndex();
        for (int page : {shown, 1 - shown}) {
            w->ui.tabWidget->setCurrentIndex(page);
            const QString why = pageCut(at);
            if (!why.isEmpty())
                cut << why;
        }
        w->ui.tabWidget->setCurrentIndex(shown);
        return cut;
    }

    // Drags an edge of the window by `dx` as the operator does: a press inside the edge
    // margin, ten moves, a release.
    void dragEdge(int edge, int dx)
    {
        const QRect g = w->geometry();
        const QPoint at(edge == EDGE_LEFT ? g.left() + 1 : g.right() - 1, g.center().y());
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->GetResizeZone(), edge);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, at + QPoint(dx * i / 10, 0), Qt::NoButton, Qt::LeftButton, w);
        mouse(QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton, w);
        QRect want = g;
        if (edge == EDGE_LEFT)
            want.setLeft(g.left() + dx);
        else
            want.setRight(g.right() + dx);
        QTRY_COMPARE(w->geometry(), want);
    }

    // Whatever the operator did to the window (both pages seen maximised, an edge drag to a
    // narrow window as tall as the work area or short, minimise and back, maximise and
    // restore), each control page is whole in the window or scrolls to what it hides.
    void controlPagesWholeAfterResizes()
    {
        const bool ctrlShown = w->ui.tabWidget->isVisible();
        if (!ctrlShown)
            w->m_btnCtrlPane->click();
        const QRect area = w->screen()->availableGeometry();
        enum Step { Maximise, Normal, RightEdge, LeftEdge, MinimiseRestore, MaximiseRestore };
        const struct {
            Step step;
            QRect rect;  // for Normal
            int dx;      // for the edge drags
        } steps[] = {
            {Maximise, {}, 0},
            {Normal, QRect(area.x() + 100, area.y(), 1400, area.height()), 0},
            {RightEdge, {}, -500},
            {MinimiseRestore, {}, 0},
            {LeftEdge, {}, 80},
            {MinimiseRestore, {}, 0},
            {MaximiseRestore, {}, 0},
            {Normal, QRect(200, 150, 1200, 800), 0},
            {RightEdge, {}, -350},
            {MinimiseRestore, {}, 0},
            {MaximiseRestore, {}, 0},
            {Maximise, {}, 0},
            {MinimiseRestore, {}, 0},
        };
        QStringList cut;
        int n = 0;
        for (const auto& s : steps) {
            QString at = QStringLiteral("step %1 ").arg(++n);
            switch (s.step) {
            case Maximise:
                w->ShowMaximizedOnWorkArea();
                QTRY_VERIFY(w->isMaximized());
                QTRY_COMPARE(w->geometry(), area);
                at += QStringLiteral("maximised: ");
                break;
            case Normal:
                setNormalGeometry(s.rect);
                at += QStringLiteral("normal %1x%2: ").arg(s.rect.width()).arg(s.rect.height());
                break;
            case RightEdge:
            case LeftEdge:
                dragEdge(s.step == LeftEdge ? EDGE_LEFT : EDGE_RIGHT, s.dx);
                at += QStringLiteral("%1 edge dragged to %2 px: ").arg(s.step == LeftEdge ? "left" : "right").arg(w->width());
                break;
            case MinimiseRestore: {
                const bool wasMaximised = w->isMaximized();
                const QRect before = w->geometry();
                w->showMinimized();
                QTRY_VERIFY(w->isMinimized());
                w->hide();  // unmapped also where no window manager minimises it
                wasMaximised ? w->showMaximized() : w->showNormal();
                QVERIFY(QTest::qWaitForWindowExposed(w));
                QTRY_COMPARE(w->geometry(), before);
                at += QStringLiteral("minimised and back: ");
                break;
            }
            case MaximiseRestore: {
                const QRect before = w->geometry();
                w->ui.toolButton_2->click();
                QTRY_VERIFY(w->isMaximized());
                QTRY_COMPARE(w->geometry(), area);
                w->ui.toolButton_2->click();
                QTRY_VERIFY(!w->isMaximized());
                QTRY_COMPARE(w->geometry(), before);
                at += QStringLiteral("maximised and restored: ");
                break;
            }
            }
            cut << pagesCut(at);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        w->ShowMaximizedOnWorkArea();
        QTRY_COMPARE(w->geometry(), area);
        if (!ctrlShown)
            w->m_btnCtrlPane->click();
    }

    void dragMarkers()
    {
        QVERIFY(w->m_markerOverlay);
        w->PlaceVideoOverlay();
        const QRect pair(w->ui.widget_6->mapToGlobal(QPoint(0, 0)), w->ui.widget_6->size());
        QCOMPARE(w->m_markerOverlay->geometry(), pair);

        // A point on video window 2 lands over window 2 (mapped into the pair's coordinates).
        w->ui.action_videoWinLR->trigger();
        QCoreApplication::processEvents();
        w->ShowDragMarker(QPoint(50, 60), false, w->ui.videoWin2);
        w->ShowDragMarker(QPoint(150, 160), true, w->ui.videoWin2);
        QVERIFY(w->m_markerOverlay->isVisible());
        const QPoint origin = w->ui.videoWin2->mapTo(w->ui.widget_6, QPoint(0, 0));
        QCOMPARE(w->m_markerStart->pos(), origin + QPoint(30, 40));
        QCOMPARE(w->m_markerEnd->pos(), origin + QPoint(138, 148));

        // The start marker is a white ring, the end marker a white disc; nothing else is drawn.
        const QImage ring = w->m_markerStart->grab().toImage();
        QCOMPARE(QColor(ring.pixel(20, 4)).rgb() & 0xFFFFFF, 0xFFFFFFu);
        QVERIFY(qAlpha(ring.pixel(20, 20)) == 0 || (ring.pixel(20, 20) & 0xFFFFFF) != 0xFFFFFF);
        const QImage disc = w->m_markerEnd->grab().toImage();
        QCOMPARE(disc.pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu);

        w->HideDragMarkers();
        QVERIFY(!w->m_markerOverlay->isVisible());
        QVERIFY(w->m_markerStart->isHidden());
        w->ui.action_videoWin1->trigger();
        QCOMPARE(w->HasVideoSignal(3), false);
    }

    void mapPages()
    {
        QVERIFY(!w->m_mapMain);
        QVERIFY(!w->m_mapBottom);
        w->ui.action_map->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(w->ui.tabWidget->currentWidget(), w->ui.widget_map);
        QVERIFY(w->ui.tabWidget->isVisible());
        QVERIFY(w->m_mapMain && w->m_mapBottom);
        QTRY_COMPARE(w->m_mapMain->geometry(), w->ui.widget_map->rect());
        QTRY_COMPARE(w->m_mapBottom->geometry(), w->ui.widget_5->rect());
        const QList<int> halves = w->ui.splitter_3->sizes();
        QVERIFY(qAbs(halves.at(0) - halves.at(1)) <= w->ui.splitter_3->handleWidth() + 1);
        QVERIFY(w->m_bottom_map_btn);
        QCOMPARE(w->m_bottom_map_btn->text(), QString::fromUtf8("∨"));
        MyTransDlg* holder = w->m_bottomMapBtnHolder;
        // the poll places it
        QTRY_COMPARE(holder->pos(), w->ui.widget_6->mapToGlobal(
                                    QPoint(w->ui.widget_6->width() / 2, w->ui.widget_6->height() - 20)));
        w->ui.action_map->trigger();
        QCOMPARE(w->m_bottomMapBtnHolder, holder);

        w->m_bottom_map_btn->click();
        QVERIFY(w->ui.widget_5->isHidden());
        QCOMPARE(w->m_bottom_map_btn->text(), QString::fromUtf8("∧"));
        w->m_bottom_map_btn->click();
        QVERIFY(!w->ui.widget_5->isHidden());
        QCOMPARE(w->m_bottom_map_btn->text(), QString::fromUtf8("∨"));
        // A later resize of a host resizes its map to fill it.
        w->ui.splitter_3->setSizes({3000, 1000});
        QTRY_COMPARE(w->m_mapBottom->geometry(), w->ui.widget_5->rect());
        w->m_bottom_map_btn->click();
        w->ui.tabWidget->setCurrentIndex(0);
    }

    // The main window's control pages, its panels and the status pane's pages, judged by the
    // same check in both themes and both languages (after the map pages were made: showing the
    // pages resizes the map's host).
    void mainWindowWholeBothThemes()
    {
        // At the screen's size, as the station starts.
        w->ShowMaximizedOnWorkArea();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->size(), w->screen()->availableGeometry().size());
        for (int theme = 0; theme < 2; ++theme) {
            w->ApplyTheme(theme);
            for (int language = 0; language < 2; ++language) {
                switchLanguage(language);
                const QStringList clipped = clippedMainWindow(true);
                QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("theme %1, language %2:\n").arg(theme).arg(language)
                                                       + clipped.join(QLatin1Char('\n'))));
            }
        }
        w->ApplyTheme(0);
        switchLanguage(0);
    }

    // On a field laptop's 1366 x 768 screen and on a 1920 x 1080 one, in either theme and
    // language: every widget of the control pages lies inside the group box holding it, below
    // its title and inside its frame; every widget of every settings page lies in the page's
    // view as the dialog opens on that screen, and no page scrolls sideways.
    void operatorSeesEverythingOnCommonScreens_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080);
        QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768);
    }
    void operatorSeesEverythingOnCommonScreens()
    {
        QFETCH(QRect, screen);
        // The main window as it is maximised on that screen.
        setNormalGeometry(screen);
        const bool shown = w->ui.tabWidget->isVisible();
        if (!shown)
            w->m_btnCtrlPane->click();
        PlayerSettingsDlg* dlg = w->SettingsDialog();
        QStringList out;
        for (int theme = 0; theme < 2; ++theme) {
            w->ApplyTheme(theme);
            for (int language = 0; language < 2; ++language) {
                switchLanguage(language);
                const QString at = QStringLiteral("%1, %2: ").arg(theme ? "night" : "day", language ? "English" : "Chinese");
                for (int page = 0; page < 2; ++page) {
                    w->ui.tabWidget->setCurrentIndex(page);
                    settleLayouts(w);
                    for (const QString& why : outOfTheirGroups(w->ui.tabWidget->currentWidget()))
                        out << at + why;
                }
                dlg->show();
                QVERIFY(QTest::qWaitForWindowExposed(dlg));
                dlg->fitToArea(screen);
                for (int page = 0; page < dlg->ui.stackedWidget->count(); ++page) {
                    if (dlg->ui.stackedWidget->widget(page) == dlg->ui.page_encoder)
                        continue;  // the payload's own web page, filling the view
                    dlg->ui.widget_title->setCurrentRow(page);
                    settleLayouts(dlg);
                    for (const QString& why : outsideTheView(dlg))
                        out << at + why;
                }
                dlg->ui.widget_title->setCurrentRow(0);
                dlg->hide();
            }
        }
        w->ApplyTheme(0);
        switchLanguage(0);
        w->ui.tabWidget->setCurrentIndex(0);
        if (!shown)
            w->m_btnCtrlPane->click();
        w->ShowMaximizedOnWorkArea();
        QTRY_VERIFY(w->isMaximized());
        for (const QString& why : out)
            qInfo().noquote() << why;
        QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("%1 widgets out of sight (listed above)").arg(out.size())));
    }

    // The settings dialog as the station sizes it on a screen of 1366 x 768 device pixels at the
    // scale factors operators meet: the station turns Qt's high-DPI scaling on, and takes the
    // screen's factor from its dots per inch (a laptop's 100, 112 or 120 give 1.042, 1.17 and
    // 1.25), so at 1.042 the dialog gets 1311 x 737 Qt pixels. Each scale runs this program once
    // more, on an X screen of that size and resolution of its own, and judges the dialog there
    // (settingsAsTheStationSizesIt).
    void settingsOnSmallScreens_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("1.0 (96 dpi)") << 96;
        QTest::newRow("1.042 (100 dpi)") << 100;
        QTest::newRow("1.17 (112 dpi)") << 112;
        QTest::newRow("1.25 (120 dpi)") << 120;
    }
    void settingsOnSmallScreens()
    {
        QFETCH(int, dpi);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* own : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                "QT_FONT_DPI", "VISTREL_SHARED_DISPLAY"})
            env.remove(QString::fromLatin1(own));
        env.insert(QStringLiteral("VISTREL_SCREEN_SIZE"), QStringLiteral("1366x768x24"));
        env.insert(QStringLiteral("VISTREL_SCREEN_DPI"), QString::number(dpi));
        env.insert(QStringLiteral("VISTREL_SMALL_SCREEN_DPI"), QString::number(dpi));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory(QDir::currentPath());
        const QString display = qEnvironmentVariable("VISTREL_SOURCE_DIR") + QStringLiteral("/tests/own_display.sh");
        QVERIFY2(QFile::exists(display), qPrintable(display));
        child.start(QStringLiteral("/bin/bash"), {display, QCoreApplication::applicationFilePath(),
                                                  QStringLiteral("settingsAsTheStationSizesIt")});
        QVERIFY(child.waitForStarted(test_support::ScaledMs(10000)));
        const bool ended = child.waitForFinished(test_support::ScaledMs(90000));
        if (!ended)
            child.kill();
        // What the run said, but its start-up chatter.
        const QStringList said = QString::fromLocal8Bit(child.readAll()).split(QLatin1Char('\n'));
        bool judged = false;
        for (const QString& line : said) {
            if (line.startsWith(QLatin1String("QWARN")) || line.startsWith(QLatin1String("QDEBUG")) || line.trimmed().isEmpty())
                continue;
            qInfo().noquote() << "  |" << line;
            judged = judged || line.contains(QLatin1String("judged 9 pages"));
        }
        QVERIFY2(ended, "the run on the small screen did not end");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("the run on the small screen failed (exit %1), its lines above").arg(child.exitCode())));
        QVERIFY(judged);
    }

    // The settings dialog as the station sizes it on the screen of this program (the test's
    // own 1920 x 1080, or the small screen of settingsOnSmallScreens at its scale), both themes
    // and languages: every page fits without a sideways scroll, and every text is whole.
    void settingsAsTheStationSizesIt()
    {
        QScreen* screen = w->windowHandle() && w->windowHandle()->screen() ? w->windowHandle()->screen()
                                                                         : QGuiApplication::primaryScreen();
        const qreal dpr = screen->devicePixelRatio();
        const QSize device = (QSizeF(screen->size()) * dpr).toSize();
        qInfo("screen %d x %d device pixels at scale %.3f: %d x %d Qt pixels, work area %d x %d", device.width(),
              device.height(), dpr, screen->size().width(), screen->size().height(),
              screen->availableGeometry().width(), screen->availableGeometry().height());
        const int dpi = qEnvironmentVariableIntValue("VISTREL_SMALL_SCREEN_DPI");
        if (dpi > 0) {
            // The screen this run is for: 1366 x 768 device pixels at the scale its resolution
            // gives the station.
            QVERIFY2(qAbs(dpr - dpi / 96.0) < 0.01, qPrintable(QStringLiteral("scale %1 at %2 dpi").arg(dpr).arg(dpi)));
            QVERIFY2(qAbs(device.width() - 1366) <= 1 && qAbs(device.height() - 768) <= 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(device.width()).arg(device.height())));
        }
        PlayerSettingsDlg* dlg = w->SettingsDialog();
        QStringList out;
        int pages = 0;
        for (int theme = 0; theme < 2; ++theme) {
            w->ApplyTheme(theme);
            for (int language = 0; language < 2; ++language) {
                switchLanguage(language);
                const QString at = QStringLiteral("%1, %2: ").arg(theme ? "night" : "day", language ? "English" : "Chinese");
                dlg->show();  // sized to the screen's work area as the station shows it
                QVERIFY(QTest::qWaitForWindowExposed(dlg));
                const QRect area = screen->availableGeometry();
                if (!area.contains(dlg->frameGeometry()))
                    out << at + QStringLiteral("the dialog %1,%2 %3 x %4 leaves the work area")
                                    .arg(dlg->x()).arg(dlg->y()).arg(dlg->width()).arg(dlg->height());
                pages = 0;
                for (int page = 0; page < dlg->ui.stackedWidget->count(); ++page) {
                    QWidget* shown = dlg->ui.stackedWidget->widget(page);
                    if (shown == dlg->ui.page_encoder)
                        continue;  // the payload's own web page, filling the view
                    dlg->ui.widget_title->setCurrentRow(page);
                    settleLayouts(dlg);
                    ++pages;
                    for (const QString& why : outsideTheViewsWidth(dlg))
                        out << at + why;
                    for (const QString& why : clippedTexts(shown))
                        out << at + why;
                    // Controls that run into each other (the places do not change with the
                    // theme's colours: judged in one).
                    if (theme == 0)
                        for (const QString& why : crowdedControls(shown))
                            out << at + why;
                    // To look at (VISTREL_SHOTS_DIR): the dialog as judged.
                    const QString shots = qEnvironmentVariable("VISTREL_SHOTS_DIR");
                    if (!shots.isEmpty())
                        dlg->grab().save(QStringLiteral("%1/settings-%2dpi-%3%4-%5.png")
                                             .arg(shots).arg(dpi).arg(theme ? "night" : "day", language ? "-en" : "")
                                             .arg(shown->objectName()));
                }
                dlg->ui.widget_title->setCurrentRow(0);
                dlg->hide();
            }
        }
        w->ApplyTheme(0);
        switchLanguage(0);
        for (const QString& why : out)
            qInfo().noquote() << why;
        QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("%1 faults on the settings pages (listed above)").arg(out.size())));
        qInfo("judged %d pages", pages);
    }

    // ---- control area and status bar -------------------------------------------------------------
    void speedSlider()
    {
        QSlider* s = w->ui.horizontalSlider;
        w->ui.lineEdit_3->setText(QStringLiteral("40"));
        QCOMPARE(s->maximum(), 40);
        QCOMPARE(s->value(), 20);
        w->ui.lineEdit_3->setText(QStringLiteral("7"));
        QCOMPARE(s->value(), 3);
        // A text that is no top (yet) leaves the slider as it was (the direction buttons refuse it).
        for (const char* none : {"fast", "", "0", "201"}) {
            w->ui.lineEdit_3->setText(QString::fromLatin1(none));
            QCOMPARE(s->maximum(), 7);
            QCOMPARE(s->value(), 3);
        }
        w->ui.lineEdit_3->setText(QStringLiteral("100"));
        if (!w->ui.tabWidget->isVisible())
            w->m_btnCtrlPane->click();
        w->ui.tabWidget->setCurrentIndex(0);
        QTRY_VERIFY(s->isVisible());
        // A click puts the handle under the pointer at once.
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() * 4 / 5, s->height() / 2));
        QVERIFY2(qAbs(s->value() - 80) <= 3, qPrintable(QString::number(s->value())));
    }

    void platformPanel()
    {
        w->ShowPlatformPanel(1);
        QVERIFY(!w->ui.groupBox_33->isHidden());
        QVERIFY(w->ui.groupBox_36->isHidden());
        QVERIFY(w->ui.pushButton_109->isHidden());
        w->ShowPlatformPanel(0);
        QVERIFY(w->ui.groupBox_33->isHidden());
        QVERIFY(!w->ui.groupBox_36->isHidden());
        QVERIFY(!w->ui.pushButton_109->isHidden());
    }

    void statusBar()
    {
        w->UpdateStatusBar();
        QCOMPARE(w->m_statusLabelLeft->text(), QString::fromUtf8("视频未连接"));
        QCOMPARE(w->m_statusLabelRight->text(), QString::fromUtf8("控制连接关闭"));
        // Connected, but no picture yet: each window waits for its pictures.
        w->m_video[0].playing = w->m_video[0].recording = w->m_video[1].playing = true;
        w->link().m_linkState = LINK_TCP;
        w->UpdateStatusBar();
        QCOMPARE(w->m_statusLabelLeft->text(), QString::fromUtf8("视频1等待图像  视频1录制中  视频2等待图像  "));
        switchLanguage(1);
        QCOMPARE(w->m_statusLabelLeft->text(),
                 QStringLiteral("Video 1 waiting for pictures  Video 1 recording  Video 2 waiting for pictures  "));
        switchLanguage(0);
        w->m_video[0].pictureCame = w->m_video[1].pictureCame = true;
        w->UpdateStatusBar();
        QCOMPARE(w->m_statusLabelLeft->text(), QString::fromUtf8("视频1已连接  视频1录制中  视频2已连接  "));
        QCOMPARE(w->m_statusLabelRight->text(), QString::fromUtf8("TCP已连接"));
        switchLanguage(1);
        QCOMPARE(w->m_statusLabelLeft->text(), QStringLiteral("Video 1 connected  Video 1 recording  Video 2 connected  "));
        QCOMPARE(w->m_statusLabelRight->text(), QStringLiteral("TCP link connected"));
        switchLanguage(0);
        w->m_video[0].playing = w->m_video[0].recording = w->m_video[1].playing = false;
        w->m_video[0].pictureCame = w->m_video[1].pictureCame = false;
        w->link().m_linkState = LINK_NONE;
        w->m_replayState = REPLAY_PAUSED;
        w->UpdateStatusBar();
        QCOMPARE(w->m_statusLabelLeft->text(), QString::fromUtf8("录像重放暂停  "));
        w->m_replayState = REPLAY_NONE;
        w->m_playCtrlHolder->hide();
        w->UpdateStatusBar();
    }

    // ---- screenshots -----------------------------------------------------------------------------------
    void screenshots()
    {
        w->ShowMaximizedOnWorkArea();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
        if (!w->ui.widget_stat->isVisible())
            w->m_btnStatPane->click();
        if (!w->ui.tabWidget->isVisible())
            w->m_btnCtrlPane->click();
        w->ui.tabWidget->setCurrentIndex(0);
        w->link().m_linkState = LINK_UDP;
        w->m_video[0].playing = true;
        const struct { int theme; int lang; const char* name; } shots[] = {
            {0, 0, "frame-day-zh.png"}, {1, 0, "frame-night-zh.png"},
            {0, 1, "frame-day-en.png"}, {1, 1, "frame-night-en.png"},
            {1, 1, "frame-night-en-ext.png"}, {0, 0, "frame-day-zh-ext.png"},
        };
        QMap<QString, QImage> tabs;
        for (const auto& s : shots) {
            w->ApplyTheme(s.theme);
            switchLanguage(s.lang);
            w->ui.tabWidget->setCurrentIndex(QByteArray(s.name).contains("ext") ? 1 : 0);
            // The screen shows the window as it draws itself now: the control pane in this
            // theme and language.
            QTRY_VERIFY2_WITH_TIMEOUT(screenShows(w->ui.tabWidget), s.name, 10000);
            tabs[QString::fromLatin1(s.name)] = w->grab(QRect(w->ui.tabWidget->mapTo(w, QPoint()), w->ui.tabWidget->size())).toImage();
            const QPixmap shot = w->screen()->grabWindow(0);
            const qreal dpr = w->screen()->devicePixelRatio();
            QVERIFY(qAbs(shot.width() - w->screen()->geometry().width() * dpr) <= 2);
            QVERIFY(qAbs(shot.height() - w->screen()->geometry().height() * dpr) <= 2);
            QVERIFY(shot.save(QString::fromLatin1(s.name)));
        }
        // Theme and language each change what the control pane shows.
        QVERIFY(tabs["frame-day-zh.png"] != tabs["frame-night-zh.png"]);
        QVERIFY(tabs["frame-day-zh.png"] != tabs["frame-day-en.png"]);
        QVERIFY(tabs["frame-night-en.png"] != tabs["frame-night-en-ext.png"]);
        // The three panels over the window.
        const struct { int theme; int lang; const char* name; } panelShots[] = {
            {1, 1, "frame-night-en-panels.png"}, {0, 0, "frame-day-zh-panels.png"}};
        for (const auto& s : panelShots) {
            w->ApplyTheme(s.theme);
            switchLanguage(s.lang);
            w->connectionForm().retranslateUi(&w->connectionPanel());
            w->telemetryInfoForm().retranslateUi(&w->telemetryInfoPanel());
            QWidget* panels[3] = {&w->connectionPanel(), &w->telemetryInfoPanel(), &w->seiInfoPanel()};
            int x = 360;
            for (QWidget* p : panels) {
                p->move(x, 60);
                p->show();
                x += p->width() + 20;
            }
            for (QWidget* p : panels)
                QVERIFY(QTest::qWaitForWindowExposed(p));
            QVERIFY(w->screen()->grabWindow(0).save(QString::fromLatin1(s.name)));
            for (QWidget* p : panels)
                p->hide();
        }
        w->link().m_linkState = LINK_NONE;
        w->m_video[0].playing = false;
        w->ApplyTheme(0);
        switchLanguage(0);
        w->ui.tabWidget->setCurrentIndex(0);
    }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    Set_Application_Attributes();  // as main() does
    QApplication app(argc, argv);
    Install_Default_Font();
    InitAppResources();
    Install_Font_Substitutes();
    FrameWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_frame_window.moc"
