#include "app_hooks.h"

#include <QApplication>
#include <QFont>
#include <QMainWindow>
#include <cstdlib>

namespace {

// The forms name Windows font families; on this system they all come from WenQuanYi Micro Hei.
void mapWindowsFonts()
{
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    for (const char* family : {"Microsoft YaHei", "Microsoft YaHei UI", "微软雅黑", "宋体",
                               "Microsoft Yahei"})
        QFont::insertSubstitution(QString::fromUtf8(family), cjk);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    QFont font;
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setFont(font);

    Install_Crash_Dump();
    std::atexit(Exit_Kill_Process);

    QApplication app(argc, argv);
    mapWindowsFonts();

    int result = 0;
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Vistrel"));
        Set_Main_Window(&window);
        window.showMaximized();
        result = app.exec();
        Set_Main_Window(nullptr);
    }
    return result;
}
