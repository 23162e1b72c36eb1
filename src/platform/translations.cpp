#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace wn {

bool installChineseQtTexts(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString& dir :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath), appDir + QStringLiteral("/translations"), appDir}) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), dir)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}

}  // namespace wn
