#pragma once
// Two-half display of one SBUS channel: 200..1000 on the left, 1000..1800 on the right, one
// action text per half, one half highlighted. The halves are "sbus_half" widgets with a "lit"
// property, coloured by the settings dialog's theme style sheet.
#include <QWidget>

class QLabel;

class sbus_control : public QWidget {
    Q_OBJECT
public:
    explicit sbus_control(QWidget* parent = nullptr);

    void setTexts(const QString& text1, const QString& text2);
    // Checked: the right half (1000..1800) is highlighted.
    void setChecked(bool checked);
    void setClickable(bool on);
    bool isChecked() const { return !m_state; }
    bool isClickable() const { return m_clickable; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLook();
    void placeChildren();

    bool m_state = true;
    bool m_clickable = false;
    QWidget* m_leftHalf = nullptr;
    QLabel* m_label200 = nullptr;
    QLabel* m_leftText = nullptr;
    QLabel* m_leftMark1000 = nullptr;
    QWidget* m_rightHalf = nullptr;
    QLabel* m_rightMark1000 = nullptr;
    QLabel* m_rightText = nullptr;
    QLabel* m_label1800 = nullptr;
    QString m_text1;
    QString m_text2;
};
