/*
 * Declares a QDialog subclass built from an icon label, a text label, a separator label and a
 * QDialogButtonBox. The static helpers take a parent, a title, a text and the standard buttons,
 * and return a single StandardButton; information() defaults the buttons to Ok alone. The kind is
 * a plain int, and Information (1) is the only kind named here.
 */
#pragma once
// The program's modal message box: a title, an information icon, a text and standard buttons.
#include <QDialog>
#include <QDialogButtonBox>

class QAbstractButton;
class QLabel;

class MyMessageBox : public QDialog {
    Q_OBJECT
public:
    // The values accepted as the int kind by the constructor, setIcon and showMessageBox; m_kind
    // starts as Information.
    enum { Information = 1 };

    MyMessageBox(int kind, const QString& title, const QString& text,
                 QDialogButtonBox::StandardButtons buttons, QWidget* parent = nullptr);
    ~MyMessageBox() override;

    static QDialogButtonBox::StandardButton information(
        QWidget* parent, const QString& title, const QString& text,
        QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static QDialogButtonBox::StandardButton showMessageBox(
        QWidget* parent, int kind, const QString& title, const QString& text,
        QDialogButtonBox::StandardButtons buttons);
    // Centres box over parent; over the screen when parent is null.
    static void centerOnParent(QWidget* parent, QWidget* box);

    void setTitle(const QString& title);
    void setIcon(int kind);
    void setText(const QString& text);
    void setStandardButtons(QDialogButtonBox::StandardButtons buttons);

    QAbstractButton* clickedButton() const { return m_clickedButton; }
    QDialogButtonBox::StandardButton standardButton(QAbstractButton* button) const;
    QDialogButtonBox::ButtonRole buttonRole(QAbstractButton* button) const;

public slots:
    void slotPushButtonClicked(QAbstractButton* button);

private:
    void initUi();
    void initLayout();
    void fitHeightToText();
    void styleButtons();

    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_line = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    // Starts null and is read back through clickedButton().
    QAbstractButton* m_clickedButton = nullptr;
    int m_kind = Information;
};
