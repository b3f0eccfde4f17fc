// Morvane's window: every argument is a candidate drawing, converted when the
// window is shown.
#include <QApplication>
#include <QIcon>

#include "app/AppPaths.h"
#include "app/gui/StopSignals.h"
#include "app/gui/UiFont.h"
#include "app/gui/MainWindow.h"
#include "support/Encoding.h"
#include "support/Version.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("morvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("morvane")));
    QApplication::setFont(morvane::UiFont(13));

    std::u16string programFile = morvane::ProgramFilePath();
    if (programFile.empty()) programFile = QCoreApplication::applicationFilePath().toStdU16String();
    morvane::WindowSetup setup;
    setup.programFolder = morvane::ProgramFolderOf(programFile);
    setup.settingsFilePath = morvane::SettingsFilePathFor(programFile);
    // From argv as the system gave it (QApplication has taken its own options
    // out): arguments() would turn a name that is no UTF-8 into one that names
    // no file.
    for (int i = 1; i < argc; ++i) setup.arguments.push_back(morvane::NativeToStr(argv[i]));

    morvane::MainWindow window(std::move(setup));
    morvane::CloseOnStopSignals stopSignals(window);
    window.show();
    return app.exec();
}
