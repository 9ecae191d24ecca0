#pragma once
// Real-time telemetry charts. Not built yet: the dialog opens with its title strip and close
// button, never plots and ignores samples.
#include "common_dlg.h"

class QLabel;

class QMyPlotDlg : public common_dlg
{
    Q_OBJECT
public:
    explicit QMyPlotDlg(QWidget* parent = nullptr);

    void retranslate();
    bool isPlotting() const { return m_plotting; }
    // One sample from a 60-byte pod telemetry record.
    void appendTelemetry(const void* record);

public slots:
    // Starts plotting; refuses without an open control link.
    void OnStartPlot();

private:
    bool m_plotting = false;
    QLabel* m_title = nullptr;
};
