#include "MyMessageBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// A message box is an alert to a screen reader, as Qt's own message box is: read out when it
// shows, and told apart from the dialogs the operator opens.
QAccessibleInterface* AccessibleBox(const QString& className, QObject* object)
{
    if (className == QLatin1String("MyMessageBox") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}
}  // namespace

MyMessageBox::MyMessageBox(int kind, const QString& title, const QString& text,
                           QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    static const bool accessibleAsAlert = (QAccessible::installFactory(AccessibleBox), true);
    Q_UNUSED(accessibleAsAlert);
    initUi();
    setTitle(title);
    setIcon(kind);
    setText(text);
    if (buttons != QDialogButtonBox::NoButton) setStandardButtons(buttons);
}

MyMessageBox::~MyMessageBox() = default;

namespace {
// The box's size: its width always, its height at least (it grows for a longer text).
const int kBoxWidth = 450;
const int kBoxHeight = 225;
}  // namespace

void MyMessageBox::initUi()
{
    setFixedSize(kBoxWidth, kBoxHeight);
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // A text wider than the box (a long folder path) goes on over more lines, each line as
    // wide as the box lets it be, centred.
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setOpenExternalLinks(true);
    m_line = new QLabel(this);
    m_line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(m_buttonBox, SIGNAL(clicked(QAbstractButton*)), this,
            SLOT(slotPushButtonClicked(QAbstractButton*)));
    initLayout();
    setModal(true);
}

void MyMessageBox::initLayout()
{
    // The icon takes its own width, the text the rest of the row: a label given only its own
    // size hint wraps a short text into a narrow column, breaking short words.
    auto* top = new QHBoxLayout;
    top->addWidget(m_iconLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(m_textLabel, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_buttonBox, 2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 10);
    main->addWidget(m_line, 1);
    main->addLayout(bottom, 4);
    main->setSpacing(0);
}

void MyMessageBox::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void MyMessageBox::setIcon(int)
{
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    const QSize size = icon.actualSize(QSize(30, 30), QIcon::Normal, QIcon::Off);
    m_iconLabel->setPixmap(icon.pixmap(size, QIcon::Normal, QIcon::Off));
}

void MyMessageBox::setText(const QString& text)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    m_textLabel->setFont(font);
    m_textLabel->setText(text);
    fitHeightToText();
}

void MyMessageBox::fitHeightToText()
{
    // The width stays; the box grows downwards where the text needs more lines than its usual
    // height holds (never past the screen).
    QLayout* l = layout();
    int height = kBoxHeight;
    if (l && l->hasHeightForWidth())
        height = qMax(height, l->totalHeightForWidth(kBoxWidth));
    if (QScreen* s = screen())
        height = qMin(height, qMax(kBoxHeight, s->availableGeometry().height()));
    setFixedSize(kBoxWidth, height);
}

void MyMessageBox::setStandardButtons(QDialogButtonBox::StandardButtons buttons)
{
    m_buttonBox->setStandardButtons(buttons);
    styleButtons();
    fitHeightToText();
}

void MyMessageBox::styleButtons()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    for (QAbstractButton* b : m_buttonBox->buttons()) {
        b->setMinimumSize(100, 30);
        b->setFont(font);
    }
}

QDialogButtonBox::StandardButton MyMessageBox::standardButton(QAbstractButton* button) const
{
    return m_buttonBox->standardButton(button);
}

QDialogButtonBox::ButtonRole MyMessageBox::buttonRole(QAbstractButton* button) const
{
    return m_buttonBox->buttonRole(button);
}

void MyMessageBox::slotPushButtonClicked(QAbstractButton* button)
{
    m_clickedButton = button;
    switch (buttonRole(button)) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
        accept();
        break;
    case QDialogButtonBox::RejectRole:
    case QDialogButtonBox::NoRole:
        reject();
        break;
    default:
        break;
    }
    close();
}

QDialogButtonBox::StandardButton MyMessageBox::information(QWidget* parent, const QString& title,
                                                           const QString& text,
                                                           QDialogButtonBox::StandardButtons buttons)
{
    return showMessageBox(parent, Information, title, text, buttons);
}

QDialogButtonBox::StandardButton MyMessageBox::showMessageBox(
    QWidget* parent, int kind, const QString& title, const QString& text,
    QDialogButtonBox::StandardButtons buttons)
{
    MyMessageBox box(kind, title, text, buttons, parent);
    centerOnParent(parent, &box);
    if (box.exec() == -1) return QDialogButtonBox::Cancel;
    if (!box.clickedButton()) return QDialogButtonBox::NoButton;
    return box.standardButton(box.clickedButton());
}

void MyMessageBox::centerOnParent(QWidget* parent, QWidget* box)
{
    if (!box) return;
    QRect area;
    if (parent) {
        area = parent->geometry();
    } else {
        // No parent: centre on the screen the pointer is on (or the primary screen).
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    const int w = box->width();
    const int h = box->height();
    const int x = area.x() + (area.width() - w) / 2;
    const int y = area.y() + (area.height() - h) / 2;
    box->setGeometry(x, y, w, h);
    box->move(x, y);
}
