#pragma once
#include <QString>

class QWidget;

namespace wn {

// Picking a file to write. The product asks with the desktop's file dialog (which asks before
// replacing an existing file); tests answer with a path.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Empty when the user cancelled.
    virtual QString saveFileName(const QString& title, const QString& suggestedName, const QString& filter) = 0;
};

class QtFileDialogs : public IFileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    QString saveFileName(const QString& title, const QString& suggestedName, const QString& filter) override;

private:
    QWidget* parent_;
    QString lastDir_;
};

}  // namespace wn
