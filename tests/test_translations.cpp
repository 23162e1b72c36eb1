// Qt's own texts read Chinese whatever the system's locale: the translation is loaded by name.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include "platform/error_texts.h"
#include "platform/file_dialogs.h"
#include "platform/translations.h"

using namespace wn;

// Installs Qt's Chinese translation and checks three kinds of text Qt supplies itself: a message
// box's Ok button, the plain text editor's context menu and the non-native save dialog's buttons.
TEST(ChineseTexts, QtsOwnButtonsMenusAndFileDialog)
{
    // Snapshot of the translators that are already children of qApp. Restore removes only the
    // children that appear after this point.
    const QList<QTranslator*> before = qApp->findChildren<QTranslator*>();
    ASSERT_TRUE(installChineseQtTexts(*qApp)) << "Qt's Chinese translation (qt6-translations-l10n) not found";
    // Restore does its work in its destructor, so it also runs when a later ASSERT returns early.
    // Every translator added since the snapshot is uninstalled and freed, and later tests see the
    // application's texts unchanged.
    struct Restore {
        QList<QTranslator*> before;
        ~Restore()
        {
            for (QTranslator* t : qApp->findChildren<QTranslator*>())
                if (!before.contains(t)) {
                    // The translator is uninstalled before it is deleted, so the application no
                    // longer consults it when it goes.
                    QCoreApplication::removeTranslator(t);
                    delete t;
                }
        }
    } restore{before};

    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误提示！"), QStringLiteral("x"), QMessageBox::Ok);
    // Any '&' mnemonic marker is stripped, so only the visible words are compared.
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));

    QPlainTextEdit log;
    log.setPlainText(QStringLiteral("OK"));
    log.selectAll();
    // The caller owns the menu that createStandardContextMenu returns, so the unique_ptr is what
    // deletes it.
    std::unique_ptr<QMenu> menu(log.createStandardContextMenu());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_TRUE(entries.join('|').contains(QStringLiteral("复制"))) << entries.join('|').toStdString();

    QFileDialog dialog(nullptr, QStringLiteral("保存为文件"));
    // Forces Qt's widget-based dialog. Its button box can be found with findChild, and its texts
    // come from Qt's translation rather than from the desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QStringList texts;
    for (QAbstractButton* b : buttons->buttons())
        texts << b->text().remove(QLatin1Char('&'));
    // Qt's Chinese texts carry their shortcut letter: "保存(S)".
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("保存"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("取消"))) << texts.join('|').toStdString();
}

// A known error gets a Chinese reason with the system's words appended after 系统报告. With "Unknown
// error" the system's words are dropped and only the Chinese text remains. An empty system text
// leaves the reason unchanged.
TEST(ChineseTexts, SystemReasonsInChineseWithTheirWordsBeside)
{
    EXPECT_EQ(fileErrorText(QFileDevice::WriteError, "No space left on device"),
              QStringLiteral("磁盘空间已满（系统报告：No space left on device）"));
    EXPECT_EQ(fileErrorText(QFileDevice::OpenError, "Permission denied"),
              QStringLiteral("没有写入权限，或文件为只读（系统报告：Permission denied）"));
    EXPECT_EQ(fileErrorText(QFileDevice::WriteError, "Unknown error"), QStringLiteral("写入文件失败"));
    EXPECT_EQ(serialErrorText(QSerialPort::ResourceError, "Input/output error"),
              QStringLiteral("设备已不可用（被拔出？）（系统报告：Input/output error）"));
    EXPECT_EQ(withSystemWords(QStringLiteral("连接超时"), QString()), QStringLiteral("连接超时"));
}

// The file dialog's type column: folders read "文件夹", a text Qt's Chinese translation lacks.
TEST(ChineseTexts, FileDialogTypeColumnNamesFoldersInChinese)
{
    const QList<QTranslator*> before = qApp->findChildren<QTranslator*>();
    ASSERT_TRUE(installChineseQtTexts(*qApp));
    // Added after the Chinese translation, this supplies texts that translation lacks, such as
    // 文件夹.
    installMissingQtTexts(*qApp);
    struct Restore {
        QList<QTranslator*> before;
        ~Restore()
        {
            for (QTranslator* t : qApp->findChildren<QTranslator*>())
                if (!before.contains(t)) {
                    QCoreApplication::removeTranslator(t);
                    delete t;
                }
        }
    } restore{before};

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A subfolder gives the model a row whose type column shows the folder type text.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFileDialog dialog(nullptr, QStringLiteral("保存为文件"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    const QModelIndex folder = model->index(dir.filePath(QStringLiteral("sub")));
    // QFileSystemModel fills its rows asynchronously, so the test waits up to 10 s for the type
    // column to get a value. Column 2 is the model's type column.
    QTRY_VERIFY_WITH_TIMEOUT(!model->data(folder.siblingAtColumn(2)).toString().isEmpty(), 10000);
    EXPECT_EQ(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("文件夹"));
}

// The file dialog's size and date columns read Chinese whatever the system's locale: Qt's own
// dialog formats them with the system's ("6.85 KiB", "12/14/26 3:40 PM"). The system's locale
// is read once per process, so the dialog is looked at in a child of this test under C and
// en_US.
TEST(ChineseTexts, FileDialogSizeAndDateColumnsReadChineseUnderAnyLocale)
{
    if (qEnvironmentVariableIsSet("WN_TEST_FILE_DIALOG_CHILD")) {
        // The child's system locale is not Chinese: what the dialog would show without help.
        ASSERT_NE(QLocale::system().formattedDataSize(7014), chineseFileSize(7014));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDateTime when(QDate(2026, 12, 14), QTime(15, 40));
        struct File {
            const char* name;
            qint64 size;
            const char16_t* shown;
        };
        // Sizes span each unit. 512 stays in bytes. 7014 / 1024 = 6.849…, shown as 6.85 千字节.
        // 3×1024×1024 + 512×1024 = 3670016 bytes, which is 3.50 兆字节.
        const File files[] = {{"small.txt", 512, u"512 字节"},
                              {"log.txt", 7014, u"6.85 千字节"},
                              {"capture.bin", 3 * 1024 * 1024 + 1024 * 512, u"3.50 兆字节"}};
        for (const File& f : files) {
            QFile file(dir.filePath(QString::fromLatin1(f.name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // resize sets the size without writing any data. setFileTime then fixes the date
            // column to a known value.
            ASSERT_TRUE(file.resize(f.size));
            ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFileDialog dialog(nullptr, QStringLiteral("保存为文件"), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        useChineseFormats(dialog);
        dialog.setViewMode(QFileDialog::Detail);
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(model && view);
        // The detail view shows a proxy over the file system model, so each source index is mapped
        // through the proxy before it is read.
        auto* shown = qobject_cast<QAbstractProxyModel*>(view->model());
        ASSERT_TRUE(shown) << "the detail view shows the model as given";
        for (const File& f : files) {
            const QModelIndex at = shown->mapFromSource(model->index(dir.filePath(QString::fromLatin1(f.name))));
            // Column 1 holds the size and column 3 the modification date, which must read in the
            // year/month/day 24-hour form.
            QTRY_COMPARE_WITH_TIMEOUT(at.siblingAtColumn(1).data().toString(), QString::fromUtf16(f.shown), 10000);
            EXPECT_EQ(at.siblingAtColumn(3).data().toString(), QStringLiteral("2026/12/14 15:40")) << f.name;
        }
        const QModelIndex folder = shown->mapFromSource(model->index(dir.filePath(QStringLiteral("sub"))));
        EXPECT_EQ(folder.siblingAtColumn(1).data().toString(), QString()) << "a folder has no size";
        // The child ends here, so it never starts children of its own.
        return;
    }
    for (const char* locale : {"C", "en_US.UTF-8"}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every locale variable is removed, so LANG alone decides the child's system locale.
        for (const char* name : {"LANG", "LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("WN_TEST_FILE_DIALOG_CHILD"), QStringLiteral("1"));
        // The offscreen platform lets the child build widgets without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child is this same test binary, filtered down to this one test. The environment
        // variable sends it into the branch above.
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ChineseTexts.FileDialogSizeAndDateColumnsReadChineseUnderAnyLocale")});
        ASSERT_TRUE(child.waitForFinished(120000)) << locale;
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << locale << "\n" << out.toStdString();
        // The exit code alone is not enough, since a filter matching no test also exits 0. This
        // line requires that exactly one test ran and passed.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << locale << "\n" << out.toStdString();
    }
}
