#pragma once
// Plain widget class used as the settings form's title strips.
#include <QWidget>

class title_bar : public QWidget {
    Q_OBJECT
public:
    explicit title_bar(QWidget* parent = nullptr);
};
