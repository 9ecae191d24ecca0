// A program that leaks on purpose, from a paint event of a window on the X display, run with
// the sanitizer settings and suppressions the suite runs with. Its test passes only when the
// leak report names canaryLeak(): the suppressions for system libraries (tests/lsan.supp) must
// never hide a leak of the station's own code behind a library that merely called it.
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

char* volatile g_lost = nullptr;

__attribute__((noinline)) void canaryLeak()
{
    g_lost = new char[77];
    g_lost = nullptr;
}

class Canvas : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_leaked) {
            m_leaked = true;
            canaryLeak();
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }

private:
    bool m_leaked = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Canvas canvas;
    canvas.resize(200, 100);
    canvas.show();
    QTimer::singleShot(60000, &app, [] { QApplication::exit(2); });  // never painted
    return app.exec();
}
