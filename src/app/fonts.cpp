#include <QApplication>
#include <QFontDatabase>

namespace wn {

// A CJK sans font at the size the form was laid out for, when one is installed.
void applyDefaultFont()
{
    const QStringList families = QFontDatabase::families();
    QFont f = QApplication::font();
    for (const char* name : {"Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC"}) {
        const QString family = QString::fromUtf8(name);
        if (families.contains(family)) {
            f.setFamily(family);
            break;
        }
    }
    f.setPointSizeF(9);
    QApplication::setFont(f);
}

}  // namespace wn
