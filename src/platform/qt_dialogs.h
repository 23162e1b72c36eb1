#pragma once
// The message boxes as the desktop shows them: the widgets part of platform/, linked only by the
// views and the composition.
#include "platform/dialogs.h"

class QWidget;

namespace wn {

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

}  // namespace wn
