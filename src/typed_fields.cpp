/*
 * Reads and checks numbers typed into registered line edits. add and addOther record each edit
 * once, and find looks a field's rule up by its edit. read runs the text through typed::Read; any
 * verdict other than Ok is logged, and a box is queued over the box parent. Its text comes from
 * refusalText, which joins nameOf with the rule's range. peek makes the same check without telling
 * anyone, and readAll reads its fields in order.
 */
#include "typed_fields.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>

#include "MyMessageBox.h"

namespace {

QString Tr(const char* text)
{
    // The context "TypedFields" matches the strings marked with QT_TRANSLATE_NOOP below, so those
    // marks and this lookup find the same translations.
    return QCoreApplication::translate("TypedFields", text);
}

}  // namespace

TypedFields::TypedFields(QWidget* boxParent) : QObject(boxParent), m_boxParent(boxParent) {}

void TypedFields::add(QLineEdit* edit, QLabel* caption, const typed::Rule& rule,
                      const QList<QAbstractButton*>& readers)
{
    Field f;
    f.edit = edit;
    f.caption = caption;
    f.rule = rule;
    // Stored as QPointers, so a button deleted later reads as null rather than dangling.
    for (QAbstractButton* b : readers)
        f.readers << b;
    m_fields << f;
}

void TypedFields::addOther(QLineEdit* edit, const char* holds)
{
    m_others << Other{edit, holds};
}

const TypedFields::Field* TypedFields::find(const QLineEdit* edit) const
{
    // Returns the first registered match, pointing into m_fields; a later add may move the list
    // and leave the pointer stale.
    for (const Field& f : m_fields)
        if (f.edit == edit)
            return &f;
    return nullptr;
}

QString TypedFields::nameOf(const QLineEdit* edit) const
{
    const Field* f = find(edit);
    QString name = f && f->caption ? f->caption->text().trimmed() : QString();
    // Strips trailing full-width and ASCII colons, repeatedly: the caption "经度：" gives "经度".
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    const QString placeholder = edit ? edit->placeholderText().trimmed() : QString();
    if (!placeholder.isEmpty())
        name = name.isEmpty() ? placeholder : name + QLatin1Char(' ') + placeholder;
    return name.trimmed();
}

QString TypedFields::refusalText(const QLineEdit* edit, typed::Verdict verdict) const
{
    // Marks the text for translation without translating it (Tr does that below); out of range is
    // the default reason, used for any verdict other than Empty and NotNumber.
    const char* why = QT_TRANSLATE_NOOP("TypedFields", "输入值超出范围：");
    if (verdict == typed::Verdict::Empty)
        why = QT_TRANSLATE_NOOP("TypedFields", "输入值为空：");
    else if (verdict == typed::Verdict::NotNumber)
        why = QT_TRANSLATE_NOOP("TypedFields", "输入值无效：");
    QString text = Tr(why) + nameOf(edit);
    // Only a registered field has a rule, so only it gets the range.
    if (const Field* f = find(edit))
        text += QCoreApplication::translate("TypedFields", "（范围：%1）").arg(typed::RangeText(f->rule));
    return text;
}

bool TypedFields::peek(QLineEdit* edit, double* value) const
{
    const Field* f = find(edit);
    if (!f || !edit)
        return false;
    return typed::Read(edit->text(), f->rule, value) == typed::Verdict::Ok;
}

bool TypedFields::read(QLineEdit* edit, double* value)
{
    const Field* f = find(edit);
    typed::Verdict verdict = typed::Verdict::NotNumber;
    // An unregistered or null edit counts as NotNumber and still gets a refusal box.
    if (f && edit)
        verdict = typed::Read(edit->text(), f->rule, value);
    else
        qCritical() << "typed value of a field that is not registered:" << (edit ? edit->objectName() : QString());
    if (verdict == typed::Verdict::Ok)
        return true;
    const QString text = refusalText(edit, verdict);
    qWarning().noquote() << "typed value refused:" << text << "(" << (edit ? edit->objectName() : QString()) << ")";
    // Shown once the event at hand (a button's press) is handled, so its own press and release
    // handling is not interrupted by the modal box.
    const QPointer<QWidget> parent = m_boxParent;
    QMetaObject::invokeMethod(
        this,
        [parent, text]() {
            // The parent is held as a QPointer, so a window deleted before the queued call runs
            // gets no box.
            if (parent)
                MyMessageBox::information(parent, QCoreApplication::translate("TypedFields", "警告"), text);
        },
        Qt::QueuedConnection);
    return false;
}

bool TypedFields::readAll(std::initializer_list<std::pair<QLineEdit*, double*>> fields)
{
    // Stops at the first refusal; the fields after it are not read, and their values are left as
    // they were.
    for (const auto& f : fields)
        if (!read(f.first, f.second))
            return false;
    return true;
}
