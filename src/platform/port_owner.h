#pragma once
// Whoever opens and closes the port, as the layers that only use the port see it: word when it
// opens or closes, and the one way to give it up when it fails under them.
#include <QObject>

namespace wn {

class IPortOwner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A send failed or the line vanished: close, tell the user once.
    virtual void fail() = 0;

signals:
    void openChanged(bool open);
};

}  // namespace wn
