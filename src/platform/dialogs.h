#pragma once
#include <QString>

class QWidget;

namespace wn {

// Modal message boxes. The product shows real boxes; tests record them instead of blocking.
class IDialogs {
public:
    enum class Icon { Critical, Exclamation, Information };
    virtual ~IDialogs() = default;
    virtual void message(const QString& text, const QString& title, Icon icon) = 0;
    // The same box with a second text below the first, shown without a click (why it
    // happened, what to do).
    virtual void detailed(const QString& text, const QString& title, Icon icon, const QString& detail)
    {
        (void)detail;
        message(text, title, icon);
    }
    // A line of text from the user; `text` holds the first answer offered. False: cancelled.
    virtual bool askText(const QString& title, const QString& label, QString* text)
    {
        (void)title;
        (void)label;
        (void)text;
        return false;
    }
};

class QtDialogs : public IDialogs {
public:
    static constexpr int kMinimumBoxWidth = 300;  // pixels
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void message(const QString& text, const QString& title, Icon icon) override;
    void detailed(const QString& text, const QString& title, Icon icon, const QString& detail) override;
    bool askText(const QString& title, const QString& label, QString* text) override;

private:
    QWidget* parent_;
};

// The texts of the two boxes every part of the console shares.
namespace boxes {
QString portClosedText();  // "串口尚未连接！"
QString portClosedTitle();  // "温馨提示！"
QString openErrorText(const QString& portShown);
QString openErrorTitle();  // "错误提示！"
}  // namespace boxes

}  // namespace wn
