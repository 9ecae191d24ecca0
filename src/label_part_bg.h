#pragma once
// Label that paints a red bar from its horizontal centre to a ratio of its width under its text.
#include <QLabel>

class label_part_bg : public QLabel {
public:
    explicit label_part_bg(QWidget* parent = nullptr);
    void setRatio(double r);
    double ratio() const { return m_ratio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_ratio = 0.5;
};
