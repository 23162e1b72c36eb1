/*
 * Puts Chinese texts in front of Qt's English ones by installing translators on the application.
 * One translator loads Qt's own Chinese catalogue from the first of three folders that has it. Two
 * are built in code and answer fixed lists of strings, returning an empty string for anything else
 * so that the lookup falls through. Qt asks the most recently installed translator first, so the
 * order in which the install functions are called decides which answer wins.
 */
#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstddef>
#include <cstring>

namespace wn {

bool installChineseQtTexts(QCoreApplication& app)
{
    // Parented to the application, so an installed one lives as long as it; on failure nothing
    // holds it, so it is deleted below.
    auto* translator = new QTranslator(&app);
    const QString appDir = QCoreApplication::applicationDirPath();
    // Searched in this order, the first folder holding qtbase_zh_CN wins: Qt's own translations
    // folder, then a translations folder beside the program, then the program's folder itself.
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

namespace {

class CommandLineTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reports that it holds texts, since nothing is loaded from a file that would make it
    // non-empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        (void)disambiguation;
        (void)n;
        // Only the command line parser's strings are answered; an empty result lets the
        // translators installed earlier try.
        if (!context || !source || std::strcmp(context, "QCommandLineParser") != 0)
            return {};
        static const struct {
            const char* source;
            const char16_t* text;
        } kTexts[] = {
            {"Usage: %1", u"用法：%1"},
            {"[options]", u"[选项]"},
            {"Options:", u"选项："},
            {"Arguments:", u"参数："},
            {"Displays help on commandline options.", u"显示命令行选项的说明。"},
            {"Displays help including Qt specific options.", u"显示说明，包括 Qt 自己的选项。"},
            {"Displays version information.", u"显示版本。"},
            {"Unknown option '%1'.", u"未知的选项“%1”。"},
            {"Unknown options: %1.", u"未知的选项：%1。"},
            {"Missing value after '%1'.", u"“%1”后缺少值。"},
            {"Unexpected value after '%1'.", u"“%1”不带值。"},
        };
        for (const auto& t : kTexts)
            if (std::strcmp(source, t.source) == 0)
                return QString::fromUtf16(t.text);
        return {};
    }
};

// Answers only the texts listed, in the context given; everything else falls through to the
// translators installed before it.
class FixedTexts : public QTranslator {
public:
    struct Text {
        const char* context;
        const char* source;
        const char16_t* text;
    };
    // N is taken from the array's type and only a pointer is kept, so the array must outlive the
    // translator, as the static table below does.
    template <std::size_t N>
    FixedTexts(QObject* parent, const Text (&texts)[N]) : QTranslator(parent), texts_(texts), count_(N)
    {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        (void)disambiguation;
        (void)n;
        if (!context || !source)
            return {};
        for (std::size_t i = 0; i < count_; ++i)
            if (std::strcmp(context, texts_[i].context) == 0 && std::strcmp(source, texts_[i].source) == 0)
                return QString::fromUtf16(texts_[i].text);
        return {};
    }

private:
    const Text* texts_;
    std::size_t count_;
};

}  // namespace

void installMissingQtTexts(QCoreApplication& app)
{
    static const FixedTexts::Text kTexts[] = {
        {"QAbstractFileIconProvider", "Folder", u"文件夹"},     {"QAbstractFileIconProvider", "File Folder", u"文件夹"},
        {"QAbstractFileIconProvider", "Drive", u"驱动器"},      {"QAbstractFileIconProvider", "File", u"文件"},
        {"QAbstractFileIconProvider", "Shortcut", u"快捷方式"}, {"QAbstractFileIconProvider", "Unknown", u"未知"},
    };
    QCoreApplication::installTranslator(new FixedTexts(&app, kTexts));
}

void installCommandLineTexts(QCoreApplication& app)
{
    QCoreApplication::installTranslator(new CommandLineTexts(&app));
}

}  // namespace wn
