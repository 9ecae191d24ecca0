#pragma once
// Animated on/off switch.
#include <QColor>
#include <QTimer>
#include <QWidget>

class SwitchControl : public QWidget {
    Q_OBJECT
public:
    explicit SwitchControl(QWidget* parent = nullptr);

    bool isToggled() const { return m_checked; }
    // Sets the state and animates the thumb; emits nothing.
    void setToggle(bool on);

    int thumbDiameter() const;
    double thumbX() const { return m_thumbX; }
    bool isAnimating() const { return m_timer.isActive(); }

signals:
    // Emitted only by a user's click, with the new state.
    void toggled(bool checked);

public slots:
    void onTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_checked = false;
    QColor m_bgColor;
    QColor m_checkedColor;
    QColor m_thumbColor;
    double m_thumbX;
    qint16 m_margin = 2;
    QTimer m_timer;
};
