// Qt's own texts read Chinese whatever the system's locale: the translation is loaded by name.
#include <gtest/gtest.h>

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
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "platform/error_texts.h"
#include "platform/translations.h"

using namespace wn;

TEST(ChineseTexts, QtsOwnButtonsMenusAndFileDialog)
{
    const QList<QTranslator*> before = qApp->findChildren<QTranslator*>();
    ASSERT_TRUE(installChineseQtTexts(*qApp)) << "Qt's Chinese translation (qt6-translations-l10n) not found";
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

    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误提示！"), QStringLiteral("x"), QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));

    QPlainTextEdit log;
    log.setPlainText(QStringLiteral("OK"));
    log.selectAll();
    std::unique_ptr<QMenu> menu(log.createStandardContextMenu());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_TRUE(entries.join('|').contains(QStringLiteral("复制"))) << entries.join('|').toStdString();

    QFileDialog dialog(nullptr, QStringLiteral("保存为文件"));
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
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFileDialog dialog(nullptr, QStringLiteral("保存为文件"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    const QModelIndex folder = model->index(dir.filePath(QStringLiteral("sub")));
    QTRY_VERIFY_WITH_TIMEOUT(!model->data(folder.siblingAtColumn(2)).toString().isEmpty(), 10000);
    EXPECT_EQ(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("文件夹"));
}
