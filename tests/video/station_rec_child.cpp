// The station in a process of its own, for the test that kills it mid-recording:
//   station_rec_child PORT FOLDER
// connects video window 1 to the UDP stream on PORT, records it as MP4 (F9) under FOLDER, prints
// "REC <file>" and keeps running until it is killed. Prints "FAIL <why>" and ends otherwise.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "app_hooks.h"
#include "video_support.h"
#include "vistrel.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::printf("FAIL usage\n");
        return 2;
    }
    Install_Font_Substitutes();
    auto w = MakeVideoStation();
    w->AppConfig()->default_video_saving_directory = QString::fromLocal8Bit(argv[2]);
    auto& c = w->connectionForm();
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_RAW);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::fromLocal8Bit(argv[1]));
    w->OnOpenVideo1();
    const auto r0 = w->m_video[0].stats().received;
    if (!WaitUntil([&] { return w->m_video[0].playing && w->m_video[0].stats().received > r0 + 5; }, 20000)) {
        std::printf("FAIL no video\n");
        return 1;
    }
    w->form().action_ctrlRec->trigger();
    if (!w->m_video[0].recording) {
        std::printf("FAIL not recording\n");
        return 1;
    }
    std::printf("REC %s\n", w->m_lastRecPath.toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
