#pragma once
// The one way a number the operator types reaches a command or a setting.
//
// Every line edit of a window's forms is registered here once, when the forms are built: a
// number field with the label that names it, its rule (typed_values.h) and the buttons whose
// action reads it; any other line edit (an address, a folder, a text sent as it is, a reply
// shown) with what it holds instead. A number field is read only through read(): an empty field,
// one that holds no number of its kind and a number out of its range are refused with a "警告"
// box naming the field and its range, the caller sends nothing, and the text stays as typed.
// The range of each field is declared here once, with the field (typed_values.h: what the value
// means, judged on the decimal typed before any rounding, and the wire field it goes into).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <initializer_list>
#include <utility>

#include "typed_values.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

class TypedFields : public QObject {
public:
    struct Field {
        QPointer<QLineEdit> edit;
        QPointer<QLabel> caption;  // the label that names the field
        typed::Rule rule;
        QList<QPointer<QAbstractButton>> readers;  // the buttons whose action reads it
    };
    struct Other {
        QPointer<QLineEdit> edit;
        const char* holds;  // what the line edit holds instead of a number
    };

    // Refusals are told in a box over boxParent, once the event at hand is handled.
    explicit TypedFields(QWidget* boxParent);

    void add(QLineEdit* edit, QLabel* caption, const typed::Rule& rule,
             const QList<QAbstractButton*>& readers = {});
    void addOther(QLineEdit* edit, const char* holds);

    // The field's value; false after the refusal is told (the caller then sends nothing).
    bool read(QLineEdit* edit, double* value);
    // Each field's value in turn; false after the first refusal is told.
    bool readAll(std::initializer_list<std::pair<QLineEdit*, double*>> fields);
    // The same, told to nobody: false when the field holds no value it takes (a write-back at
    // close keeps the stored value then; a live edit waits for a usable text).
    bool peek(QLineEdit* edit, double* value) const;

    // The field's name in the boxes: its label's text without the colon, followed by the
    // field's placeholder where it has one ("自定义字符串 x坐标").
    QString nameOf(const QLineEdit* edit) const;
    // The box's text for a refusal: why, the field's name and its range
    // ("输入值超出范围：经度（范围：-180 ~ 180°）").
    QString refusalText(const QLineEdit* edit, typed::Verdict verdict) const;

    const QList<Field>& fields() const { return m_fields; }
    const QList<Other>& others() const { return m_others; }
    const Field* find(const QLineEdit* edit) const;

private:
    QPointer<QWidget> m_boxParent;
    QList<Field> m_fields;
    QList<Other> m_others;
};
