#pragma once
// Data rows "window 1", "window 2", ... (column "window": the window's number), one for each
// video window the station has, so that a test of one window's behaviour runs for each.
#include <QString>
#include <QTest>
#include <type_traits>

#include "vistrel.h"

inline void VideoWindowRows()
{
    QTest::addColumn<int>("window");
    for (int n = 1; n <= int(std::extent<decltype(Vistrel::m_video)>::value); ++n)
        QTest::newRow(qPrintable(QStringLiteral("window %1").arg(n))) << n;
}
