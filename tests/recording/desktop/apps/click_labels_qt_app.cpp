// A Qt window with a menu bar for the recorder's popup tests: Qt keeps an open menu's
// submenus below its items, each with places, even those not open. "Settings" opens a menu whose
// first item is the submenu "Format" ("Plain", "Rich"), then the submenu "Units" ("Metric",
// "Imperial") and "Language..."; "File" opens "New window", "Close" (2 controls in all).
//
//   click_labels_qt_app
//
// Standard output, flushed per line, in device pixels, as the GTK test apps write it:
//   ready                              the window is on screen
//   origin <x> <y>                     the window's top-left corner on the screen
//   control <x> <y> <w> <h> <name>     screen rectangle of a menu bar item
//   item <x> <y> <w> <h> <name>        screen rectangle of an item of a menu once it is open
//   clicked <name>                     a menu item was activated
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>

namespace {

void say_box(const char* kind, const QRect& r, qreal k, const QString& name) {
    std::printf("%s %d %d %d %d %s\n", kind, qRound(r.x() * k), qRound(r.y() * k), qRound(r.width() * k),
                qRound(r.height() * k), name.toUtf8().constData());
    std::fflush(stdout);
}

QString plain(QString text) { return text.remove('&'); }

// A menu that tells of its items once it is shown where it stays, and of those activated; with
// `choice`, its items are a choice of one, the first chosen, as a setting's values are.
QMenu* logged_menu(QWidget* parent, const QString& title, const QStringList& items, bool choice = false) {
    auto* menu = new QMenu(title, parent);
    auto* group = choice ? new QActionGroup(menu) : nullptr;
    for (const QString& item : items) {
        QAction* action = menu->addAction(item);
        QObject::connect(action, &QAction::triggered, [item] {
            std::printf("clicked %s\n", plain(item).toUtf8().constData());
            std::fflush(stdout);
        });
        if (!group) continue;
        action->setCheckable(true);
        action->setChecked(group->actions().isEmpty());
        group->addAction(action);
    }
    QObject::connect(menu, &QMenu::aboutToShow, [menu] {
        QTimer::singleShot(200, menu, [menu] {
            const qreal k = menu->devicePixelRatioF();
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                const QRect r = menu->actionGeometry(a);
                say_box("item", QRect(menu->mapToGlobal(r.topLeft()), r.size()), k, plain(a->text()));
            }
        });
    });
    return menu;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Invoices - Click Labels Qt");
    window.resize(480, 320);
    window.setCentralWidget(new QLabel("No invoice open"));

    QMenuBar* bar = window.menuBar();
    bar->addMenu(logged_menu(&window, "File", {"New window", "Close"}));
    QMenu* settings = logged_menu(&window, "Settings", {});
    settings->addMenu(logged_menu(settings, "Format", {"Plain", "Rich"}, true));
    settings->addMenu(logged_menu(settings, "Units", {"Metric", "Imperial"}, true));
    settings->addAction("Language...");
    bar->addMenu(settings);

    window.show();
    QTimer::singleShot(300, &window, [&] {
        const qreal k = window.devicePixelRatioF();
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        std::printf("ready\norigin %d %d\n", qRound(origin.x() * k), qRound(origin.y() * k));
        for (QAction* a : bar->actions()) {
            const QRect r = bar->actionGeometry(a);
            say_box("control", QRect(bar->mapToGlobal(r.topLeft()), r.size()), k, plain(a->text()));
        }
    });
    return app.exec();
}
