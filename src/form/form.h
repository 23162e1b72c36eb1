#pragma once
// The form is data: every control is one row (kind, designer name, parent, caption or text,
// place in twips, tooltip, list items) and one builder makes the widgets. Controls keep
// their designer names as objectName, so handlers and tests find them by name.
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace wn::form {

constexpr int kTwipsPerPixel = 15;
// Room the tab captions take at the top of a tab control; positions on a page are given
// relative to the tab control itself.
constexpr int kTabHeaderTwips = 360;

inline int px(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

enum class Kind {
    Frame,  // group box; empty text: no caption
    Label,
    Button,
    LineEdit,  // single-line text box
    Password,  // single-line text box that masks what is typed
    TextEdit,  // multi-line text box
    Combo,  // editable drop-down list
    Option,  // option (radio) button
    Check,
    Image,  // picture stretched to its size, reports clicks
};

struct Control {
    Kind kind;
    QString name;
    QString parent;  // a frame's name, a tab page ("SSTab1/2"), or "Form1"
    QString text;
    int x = 0, y = 0, w = 0, h = 0;  // twips
    QString tip = {};
    QStringList items = {};
};

// A picture that stretches to its size and reports clicks.
class ImageBox : public QLabel {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    // Where the box's pictures can be shown by the display server instead of painted: given the
    // picture's key, the box's size in device pixels and how to make the picture stretched to
    // it (asked only for a picture the server does not have yet), true when it is shown. While
    // one is set the box (a native window by then) paints nothing itself; when it fails the box
    // paints its pictures itself again. None: painted (the default).
    using ServerShow = std::function<bool(qint64 key, QSize size, const std::function<QImage()>& stretched)>;
    void setServerShow(ServerShow show);
    bool shownByServer() const { return bool(serverShow_); }
    bool hasImage() const { return !image_.isNull(); }
    QImage image() const { return image_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QPaintEngine* paintEngine() const override;

private:
    void updateOpaque();

    QImage image_;
    ServerShow serverShow_;
    // Pictures stretched to the box, made once per picture and size, not on every paint: a
    // slideshow shows the same few pictures in turn.
    QHash<qint64, QPixmap> stretched_;
};

// A control's designer name with the class it has. form/names.h, made from the form's tables
// at every build, holds one for each control (ui::Command10), so a name the window does not
// have, or a control taken for a class it is not, does not build.
template <class T> struct Name {
    const char* text;
    explicit constexpr Name(const char* name) : text(name) {}
    // Where a base class will do: a button as a QAbstractButton, any control as a QWidget.
    template <class U>
    requires std::is_base_of_v<T, U>
    constexpr Name(Name<U> other) : text(other.text) {}
    QString str() const { return QString::fromLatin1(text); }
    constexpr bool operator==(const Name& other) const
    {
        return std::string_view(text) == std::string_view(other.text);
    }
};

// Names of controls of different classes, to go over together.
using Names = std::initializer_list<Name<QWidget>>;

// A name with its class, for checks that go over all of them.
struct NamedClass {
    Name<QWidget> name;
    const QMetaObject* metaObject;
};

// Every named control of the window.
class Form {
public:
    explicit Form(QWidget* root);
    QWidget* root() const { return root_; }
    void add(QWidget* w);
    void addAs(const QString& name, QWidget* w);
    // The control with this name, of its class (form/names.h).
    template <class T> T* get(Name<T> name) const { return qobject_cast<T*>(widget(name.str())); }
    QWidget* widget(Name<QWidget> name) const { return widget(name.str()); }
    // By a name as text: for the form's own building and for names that come as data. Code
    // uses the typed names above, which the compiler checks.
    QWidget* widget(const QString& name) const;
    template <class T> T* get(const QString& name) const { return qobject_cast<T*>(widget(name)); }
    // What does not hold of `names`: a name without a control ("Command10: none") or whose
    // control is of another class ("Command10: QLineEdit"); then every control of the form
    // that has none of the names ("Text99: not named"). Empty when they match.
    QStringList mismatches(std::span<const NamedClass> names) const;
    // Builds the rows in order; a row's parent must exist already. The labels, combos, check
    // and option boxes built here keep fitting their text (see fitTexts).
    void build(const std::vector<Control>& rows);

    // Makes every label, combo, check and option box of the form show its whole text in the
    // font and style it has now: a control whose text is cut is widened into the free room to
    // its right (never over a neighbour or past its parent's edge), and where that is not
    // enough its font steps down. Runs again by itself after a font or style change; other
    // fonts than the one the form was laid out with (Windows' UI fonts, Noto) are wider.
    void fitTexts();

private:
    QWidget* root_;
    QHash<QString, QWidget*> byName_;
    class TextFitter* fitter_ = nullptr;
};

}  // namespace wn::form
