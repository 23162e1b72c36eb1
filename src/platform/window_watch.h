#pragma once
// What the periodic work of a window waits on: whether the window can be seen at all, and a
// signal whenever that, its place or the screens may have changed. Work that only matters on
// screen (a picture turning, indicators kept fresh, the edge docking) then runs only while it
// can matter, and an idle window sleeps.
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace wn {

class WindowWatch : public QObject {
    Q_OBJECT
public:
    explicit WindowWatch(QWidget& window);
    // The window's watch, made on first use; the window owns it.
    static WindowWatch& of(QWidget& window);

    // Shown, not minimized and, as far as the platform can tell, not fully covered.
    bool shown() const;
    // Whether a part of `widget` (in the watched window) lies on a screen while the window is
    // shown: false for a window tucked away at an edge with the widget off the screen.
    bool onScreen(const QWidget& widget) const;

signals:
    // The window was shown, hidden, minimized or restored, moved or resized, exposed or covered,
    // or the screens changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchHandle();
    QWidget& window_;
    QPointer<QWindow> handle_;
};

}  // namespace wn
