#include "form/form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTimer>
#include <algorithm>

#include "form/text_box.h"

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

// Keeps the form's text controls showing their whole text. The form's places were laid out for
// one font; another font (Windows' UI fonts, Noto Sans CJK) or a skin with more padding is
// wider, and a combo or label then cuts its text ("115200" shown as "15200").
class TextFitter : public QObject {
public:
    explicit TextFitter(QObject* parent) : QObject(parent) {}

    void track(QWidget* w)
    {
        w->installEventFilter(this);
        items_.push_back({w, w->geometry(), w->geometry(), QFont(), false});
        schedule();
    }

    void fitAll()
    {
        pending_ = false;
        fitting_ = true;
        for (Item& item : items_) {
            if (item.w)
                fit(item);
        }
        fitting_ = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!fitting_ && (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange))
            schedule();
        return false;
    }

private:
    struct Item {
        QPointer<QWidget> w;
        QRect designed;  // the place the form gave it (or someone else set since)
        QRect fitted;  // the place the last fit left it in
        QFont own;  // its font before the fit stepped it down
        bool shrunk;
    };

    void schedule()
    {
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] { fitAll(); });
    }

    // Where the text of an editable combo is drawn: the combo's edit field, less what the line
    // edit keeps free on either side (its contents rectangle, text margins, 2 px each side and
    // the caret).
    static int comboTextRoom(const QComboBox* combo, int width)
    {
        QStyleOptionComboBox copt;
        copt.initFrom(combo);
        copt.rect = QRect(0, 0, width, combo->height());
        copt.editable = combo->isEditable();
        copt.frame = combo->hasFrame();
        copt.subControls = QStyle::SC_All;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &copt, QStyle::SC_ComboBoxEditField, combo);
        const QLineEdit* edit = combo->lineEdit();
        if (!edit)
            return field.width() - 4;
        QStyleOptionFrame fopt;
        fopt.initFrom(edit);
        fopt.rect = QRect(QPoint(0, 0), field.size());
        fopt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &fopt, edit) : 0;
        fopt.midLineWidth = 0;
        fopt.state |= QStyle::State_Sunken;
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &fopt, edit).marginsRemoved(edit->textMargins());
        return contents.width() - 2 * 2 - 1;
    }

    static int comboTextWidth(const QComboBox* combo, const QFont& font)
    {
        const QFontMetrics fm(font);
        auto widthOf = [&fm](const QString& t) {
            return std::max(fm.horizontalAdvance(t), fm.boundingRect(t).width());
        };
        int widest = widthOf(combo->currentText());
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, widthOf(combo->itemText(i)));
        return widest;
    }

    // A label tall enough for more than one line may wrap its text instead of cutting it.
    static bool wraps(QWidget* w)
    {
        auto* label = qobject_cast<QLabel*>(w);
        return label && (label->wordWrap() || w->height() >= 2 * w->fontMetrics().lineSpacing());
    }

    // The width the control needs to show its whole text on one line in its present font.
    static int neededWidth(QWidget* w)
    {
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const QFont font = combo->lineEdit() ? combo->lineEdit()->font() : combo->font();
            return w->width() - comboTextRoom(combo, w->width()) + comboTextWidth(combo, font);
        }
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap()) {
            label->setWordWrap(false);
            const int width = w->sizeHint().width();
            label->setWordWrap(true);
            return width;
        }
        return w->sizeHint().width();
    }

    static bool fits(QWidget* w)
    {
        if (neededWidth(w) <= w->width())
            return true;
        if (!wraps(w))
            return false;
        auto* label = static_cast<QLabel*>(w);
        label->setWordWrap(true);
        return label->heightForWidth(w->width()) <= w->height();
    }

    // How far right the control may grow: its parent's inner edge or the nearest neighbour to
    // its right that shares some of its rows.
    static int rightLimit(const QWidget* w, const QRect& r)
    {
        const QWidget* parent = w->parentWidget();
        int limit = parent->contentsRect().right() + 1;
        for (QObject* o : parent->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            if (!s || s == w || s->isWindow() || s->isHidden())
                continue;
            const QRect g = s->geometry();
            if (g.bottom() < r.top() || g.top() > r.bottom() || g.left() <= r.left())
                continue;
            limit = std::min(limit, g.left());
        }
        return std::max(limit, r.right() + 1);
    }

    // A combo's text is drawn by its line edit, which does not always follow the combo's font
    // (a style sheet gives it its own).
    static void setFontOf(QWidget* w, const QFont& f)
    {
        w->setFont(f);
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            combo->lineEdit()->setFont(f);
    }

    void fit(Item& item)
    {
        QWidget* w = item.w;
        if (w->geometry() != item.fitted)  // moved since the last fit: that is its place now
            item.designed = w->geometry();
        if (item.shrunk) {
            setFontOf(w, item.own);
            item.shrunk = false;
        }
        w->setGeometry(item.designed);
        // Room to the right first (a wrapping label keeps its shape), then a smaller font.
        const int need = neededWidth(w);
        if (!wraps(w) && need > item.designed.width()) {
            const int room = rightLimit(w, item.designed) - item.designed.left();
            QRect r = item.designed;
            r.setWidth(std::clamp(need, item.designed.width(), room));
            w->setGeometry(r);
        }
        if (!fits(w)) {
            item.own = w->testAttribute(Qt::WA_SetFont) ? w->font() : QFont();
            item.shrunk = true;
            QFont f = w->font();
            const bool points = f.pointSizeF() > 0;
            const qreal step = points ? 0.5 : 1;
            const qreal floor = points ? 6 : 8;  // smaller is no longer readable
            for (qreal size = (points ? f.pointSizeF() : f.pixelSize()) - step; size >= floor; size -= step) {
                if (points)
                    f.setPointSizeF(size);
                else
                    f.setPixelSize(int(size));
                setFontOf(w, f);
                if (fits(w))
                    break;
            }
        }
        item.fitted = w->geometry();
    }

    std::vector<Item> items_;
    bool fitting_ = false;
    bool pending_ = false;
};

ImageBox::ImageBox(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ImageBox::setImage(const QImage& image)
{
    if (image.cacheKey() == image_.cacheKey() && !image_.isNull())
        return;  // the very picture shown already
    image_ = image;
    updateOpaque();
    update();
}

void ImageBox::updateOpaque()
{
    // A picture without transparency covers the whole box: what lies behind it is not painted
    // first (the picture panel turns every two seconds, all day). Shown by the server, the box
    // paints nothing at all: the server draws its window's background.
    setAttribute(Qt::WA_OpaquePaintEvent, serverShow_ || (!image_.isNull() && !image_.hasAlphaChannel()));
    setAttribute(Qt::WA_NoSystemBackground, bool(serverShow_));
}

void ImageBox::setServerShow(ServerShow show)
{
    serverShow_ = std::move(show);
    setAttribute(Qt::WA_PaintOnScreen, bool(serverShow_));
    updateOpaque();
    update();
}

QPaintEngine* ImageBox::paintEngine() const
{
    // Nothing paints on a box the server draws (the toolkit then leaves its window alone).
    return serverShow_ ? nullptr : QLabel::paintEngine();
}

void ImageBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void ImageBox::paintEvent(QPaintEvent* e)
{
    if (serverShow_) {
        if (image_.isNull())
            return;  // the server keeps showing the last picture
        const QSize size = rect().size() * devicePixelRatioF();
        const QImage& image = image_;
        if (serverShow_(image_.cacheKey(), size,
                        [&image, size] { return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); }))
            return;
        setServerShow({});  // painted here from now on
        return;
    }
    if (image_.isNull()) {
        QLabel::paintEvent(e);
        return;
    }
    const QSize size = rect().size() * devicePixelRatioF();
    QPixmap stretched = stretched_.value(image_.cacheKey());
    if (stretched.size() != size) {
        if (stretched_.size() >= 16)  // many different pictures: start over
            stretched_.clear();
        stretched = QPixmap::fromImage(image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        stretched.setDevicePixelRatio(devicePixelRatioF());
        stretched_.insert(image_.cacheKey(), stretched);
    }
    QPainter p(this);
    p.drawPixmap(rect(), stretched);
}

Form::Form(QWidget* root) : root_(root), fitter_(new TextFitter(root))
{
    addAs(QStringLiteral("Form1"), root);
}

void Form::fitTexts()
{
    fitter_->fitAll();
}

void Form::add(QWidget* w)
{
    addAs(w->objectName(), w);
}

void Form::addAs(const QString& name, QWidget* w)
{
    Q_ASSERT(!byName_.contains(name));
    byName_.insert(name, w);
}

QWidget* Form::widget(const QString& name) const
{
    return byName_.value(name, nullptr);
}

QStringList Form::mismatches(std::span<const NamedClass> names) const
{
    QStringList out;
    QSet<QString> named;
    for (const NamedClass& n : names) {
        const QString name = n.name.str();
        named.insert(name);
        const QWidget* w = widget(name);
        if (!w)
            out << name + QStringLiteral(": none");
        else if (!w->metaObject()->inherits(n.metaObject))
            out << name + QStringLiteral(": ") + QString::fromLatin1(w->metaObject()->className());
    }
    for (auto it = byName_.cbegin(); it != byName_.cend(); ++it) {
        if (!named.contains(it.key()))
            out << it.key() + QStringLiteral(": not named");
    }
    out.sort();
    return out;
}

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
            auto* t = new TextBox(parent);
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
        const bool text =
            (c.kind == Kind::Label || c.kind == Kind::Combo || c.kind == Kind::Check || c.kind == Kind::Option)
            && !c.text.isEmpty();
        if (text || c.kind == Kind::Combo)
            fitter_->track(w);
    }
}

}  // namespace wn::form
