#include "form/form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace wn::form {

namespace {
// A single-line box never holds a line end: pasted text keeps its line breaks in a line edit,
// and one in a field would split a command line in two on the wire.
void keepSingleLine(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
            return;
        const int cursor = edit->cursorPosition();
        const QString head = text.left(cursor);
        const int before = int(head.count(QLatin1Char('\r')) + head.count(QLatin1Char('\n')));
        QString kept = text;
        kept.remove(QLatin1Char('\r'));
        kept.remove(QLatin1Char('\n'));
        edit->setText(kept);
        edit->setCursorPosition(cursor - before);
    });
}
}  // namespace

ImageBox::ImageBox(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ImageBox::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void ImageBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void ImageBox::paintEvent(QPaintEvent* e)
{
    if (image_.isNull()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image_);
}

Form::Form(QWidget* root) : root_(root)
{
    addAs(QStringLiteral("Form1"), root);
}

void Form::add(QWidget* w) { addAs(w->objectName(), w); }

void Form::addAs(const QString& name, QWidget* w)
{
    Q_ASSERT(!byName_.contains(name));
    byName_.insert(name, w);
}

QWidget* Form::widget(const QString& name) const { return byName_.value(name, nullptr); }

void Form::build(const std::vector<Control>& rows)
{
    for (const Control& c : rows) {
        QWidget* parent = widget(c.parent);
        Q_ASSERT_X(parent, "Form::build", qPrintable(c.parent));
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::Frame: {
            auto* g = new QGroupBox(c.text, parent);
            w = g;
            break;
        }
        case Kind::Label: {
            auto* l = new QLabel(c.text, parent);
            l->setWordWrap(false);
            w = l;
            break;
        }
        case Kind::Button:
            w = new QPushButton(c.text, parent);
            break;
        case Kind::LineEdit:
        case Kind::Password: {
            auto* e = new QLineEdit(c.text, parent);
            if (c.kind == Kind::Password)
                e->setEchoMode(QLineEdit::Password);
            e->setCursorPosition(0);
            keepSingleLine(e);
            w = e;
            break;
        }
        case Kind::TextEdit: {
            auto* t = new QPlainTextEdit(parent);
            t->setPlainText(c.text);
            w = t;
            break;
        }
        case Kind::Combo: {
            auto* cb = new QComboBox(parent);
            cb->setEditable(true);
            cb->setInsertPolicy(QComboBox::NoInsert);
            cb->addItems(c.items);
            cb->setCurrentIndex(-1);
            cb->setEditText(c.text);
            const int idx = c.items.indexOf(c.text);
            if (idx >= 0)
                cb->setCurrentIndex(idx);
            keepSingleLine(cb->lineEdit());
            w = cb;
            break;
        }
        case Kind::Option:
            w = new QRadioButton(c.text, parent);
            break;
        case Kind::Check:
            w = new QCheckBox(c.text, parent);
            break;
        case Kind::Image:
            w = new ImageBox(parent);
            break;
        }
        w->setObjectName(c.name);
        if (!c.tip.isEmpty())
            w->setToolTip(c.tip);
        int y = c.y;
        if (parent->property("wnTabPage").toBool())
            y -= kTabHeaderTwips;
        w->setGeometry(px(c.x), px(y), px(c.w), px(c.h));
        add(w);
    }
}

}  // namespace wn::form
