// A Qt window for the replay's desktop tests: a push button to find by name and click, which
// says on standard output what happened to it.
//
//   replay_qt_app TITLE
//
// Log lines, flushed at once:
//   ready <window id>                the window is on screen (X window id, decimal)
//   layout button <x> <y> <w> <h>    the button's screen rectangle in device pixels
//   clicked Save report              the button was pressed
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: replay_qt_app TITLE\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("Save report");
    layout->addWidget(button);
    layout->addStretch();
    QObject::connect(button, &QPushButton::clicked, [] {
        std::printf("clicked Save report\n");
        std::fflush(stdout);
    });
    window.show();
    // Once shown and laid out: the window's id and the button's place in device pixels.
    QTimer::singleShot(300, [&] {
        const qreal k = window.devicePixelRatioF();
        QPoint at = button->mapToGlobal(QPoint(0, 0));
        std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
        std::printf("layout button %d %d %d %d\n", qRound(at.x() * k), qRound(at.y() * k), qRound(button->width() * k),
                    qRound(button->height() * k));
        std::fflush(stdout);
    });
    return app.exec();
}
