// Writes the program's icon in the hicolor theme sizes (assets/icons/<size>.png).
// Build and run: tools/make_icons.sh
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

namespace wn {
QPixmap appIconPixmap(int size);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/icons");
    QDir().mkpath(dir);
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        if (!wn::appIconPixmap(size).save(dir + QStringLiteral("/%1.png").arg(size)))
            return 1;
    return 0;
}
