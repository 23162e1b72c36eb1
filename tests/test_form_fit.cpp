#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QRadioButton>
#include <QStyleOptionFrame>
#include <QTabWidget>

#include "form/names.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// The room a line edit really has for its text at its present size (as QLineEdit lays it out).
struct LineEditProbe : QLineEdit {
    static int textRoom(const QLineEdit* e)
    {
        QStyleOptionFrame opt;
        // The protected member is named through this class but called on the edit itself: the
        // edit is not a probe, so it is never cast to one.
        void (QLineEdit::*init)(QStyleOptionFrame*) const = &LineEditProbe::initStyleOption;
        (e->*init)(&opt);
        const QRect r =
            e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
        return r.width() - 2 * 2 - 1;  // QLineEdit's side margins and the caret
    }
};

int textWidth(const QFontMetrics& fm, const QString& t)
{
    return std::max(fm.horizontalAdvance(t), fm.boundingRect(t).width());
}

// Every combo, label, check and option box on the screen whose text is cut, with what is wrong.
void collectCut(MainWindow& w, QStringList& cut)
{
    // Only the form's own controls (every one has a typed name), as shown.
    for (const form::NamedClass& n : ui::kAllNames) {
        QWidget* c = w.form().widget(n.name);
        if (!c || !c->isVisible())
            continue;
        const QString name = c->objectName();
        if (c->font().pointSizeF() > 0 && c->font().pointSizeF() < 6)
            cut << name + QStringLiteral(": font below 6 pt");
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            QStringList texts = {combo->currentText()};
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
            const int room = LineEditProbe::textRoom(combo->lineEdit());
            for (const QString& t : texts) {
                if (textWidth(combo->lineEdit()->fontMetrics(), t) > room)
                    cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                               .arg(name, t)
                               .arg(textWidth(combo->fontMetrics(), t))
                               .arg(room);
            }
        } else if (auto* label = qobject_cast<QLabel*>(c);
                   label && !qobject_cast<form::ImageBox*>(c) && !label->text().isEmpty()) {
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : label->sizeHint().width() <= label->width();
            if (!fits)
                cut << QStringLiteral("%1: \"%2\"").arg(name, label->text());
        } else if (auto* box = qobject_cast<QAbstractButton*>(c);
                   box && (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c))) {
            if (box->sizeHint().width() > box->width())
                cut << QStringLiteral("%1: \"%2\"").arg(name, box->text());
        }
    }
}

// The same for every page: a control of a page that is not shown is laid out once it shows.
QStringList cutTexts(MainWindow& w)
{
    QStringList cut;
    for (auto name : {ui::SSTab1, ui::SSTab2}) {
        auto* tabs = w.form().get(name);
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            collectCut(w, cut);
        }
        tabs->setCurrentIndex(current);
    }
    cut.removeDuplicates();
    return cut;
}

}  // namespace

// The form was laid out for one font; Windows' UI fonts (and Noto Sans CJK) are wider, and the
// baud box then showed "115200" as "15200". With fonts wider than the product's and with the
// skin's padding, every text of the form stays whole.
TEST(FormFit, EveryTextFitsWithWiderFontsAndTheSkin)
{
    const QFont productFont = QApplication::font();
    struct Case {
        QString what;
        QFont font;
    };
    std::vector<Case> cases = {{QStringLiteral("product font"), productFont}};
    QFont larger = productFont;
    larger.setPointSizeF(11);  // about a fifth wider in every glyph
    cases.push_back({QStringLiteral("product font at 11 pt"), larger});
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"}) {  // wide Latin figures, when installed
        if (QFontDatabase::families().contains(QString::fromLatin1(family))) {
            QFont f(QString::fromLatin1(family));
            f.setPointSizeF(10);
            cases.push_back({QString::fromLatin1(family) + QStringLiteral(" 10 pt"), f});
        }
    }

    for (const Case& c : cases) {
        for (bool skin : {false, true}) {
            SCOPED_TRACE((c.what + (skin ? QStringLiteral(", skin") : QStringLiteral(", no skin"))).toStdString());
            QApplication::setFont(c.font);
            WindowFixture f;
            if (skin) {
                ASSERT_TRUE(QFile::copy(QStringLiteral(WN_SOURCE_DIR "/assets/1.she"), f.dir.filePath("1.she")));
            }
            MainWindow& w = f.make();
            QCoreApplication::processEvents();  // the fit runs after a style or font change
            EXPECT_EQ(cutTexts(w), QStringList());

            // The baud box shows its whole text at the font it was given where there is room.
            auto* baud = f.w<QComboBox>(ui::Combo2);
            EXPECT_EQ(baud->currentText(), "115200");
            EXPECT_GE(baud->font().pointSizeF(), 6);
            qApp->setStyleSheet(QString());
        }
    }
    QApplication::setFont(productFont);
}

// A fit follows later changes: a font set after start-up is fitted again, and going back to a
// smaller font gives back the designed places.
TEST(FormFit, RefitsAfterAFontChangeAndReturnsToTheDesign)
{
    const QFont productFont = QApplication::font();
    WindowFixture f;
    MainWindow& w = f.make();
    QCoreApplication::processEvents();
    auto* baud = f.w<QComboBox>(ui::Combo2);
    const QRect designed = baud->geometry();

    QFont wide = productFont;
    wide.setPointSizeF(12);
    QApplication::setFont(wide);
    QCoreApplication::processEvents();
    EXPECT_EQ(cutTexts(w), QStringList());
    EXPECT_TRUE(baud->width() > designed.width() || baud->font().pointSizeF() < 12);

    QApplication::setFont(productFont);
    QCoreApplication::processEvents();
    EXPECT_EQ(cutTexts(w), QStringList());
    EXPECT_EQ(baud->geometry(), designed);
}
