#pragma once
// Recording / snapshot tip over a video window: a translucent tool window with a snapshot icon,
// a recording icon and the recording time. Hidden until the recording clock shows it.
#include "MyTransDlg.h"

class QLabel;

class MyTipDialog : public MyTransDlg
{
    Q_OBJECT
public:
    explicit MyTipDialog(QWidget* parent = nullptr);

    // Shows each icon by its flag; does not show, hide or move the tip itself.
    void showTip(bool snapping, bool recording);
    // While the recording icon is not hidden: "record hh:mm:ss"; otherwise the text stays.
    void setRecordTime(int seconds);
    // A text in place of the recording icon and time, while the window does not record though
    // its recording goes on (waiting for its stream); an empty text ends it.
    void setWaiting(const QString& text);
    bool waiting() const { return !m_waiting.isEmpty(); }

    QLabel* snapIcon() const { return m_snapIcon; }
    QLabel* recIcon() const { return m_recIcon; }
    QLabel* timeText() const { return m_timeLabel; }

    // The icons shown and the time text: the tip hides nothing else of the video.
    QRegion contentRegion() const override;

private:
    QLabel* m_snapIcon = nullptr;
    QLabel* m_recIcon = nullptr;
    QLabel* m_timeLabel = nullptr;
    QString m_waiting;
    bool m_recording = false;
};
