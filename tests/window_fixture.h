#pragma once
// A main window on fake services, offscreen.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "fakes.h"
#include "form/names.h"
#include "logview/log_view.h"

namespace wn::form {
// A name in a failed expectation's message.
template <class T> std::ostream& operator<<(std::ostream& out, Name<T> name)
{
    return out << name.text;
}
}  // namespace wn::form

namespace wn::test {

struct WindowFixture {
    FakeSerialPort port;
    FakePortEnumerator enumerator;
    RecordingDialogs dialogs;
    RecordingUrlOpener urls;
    FakePictureLoader pictures;
    FakeFileDialogs files;
    FakePortWatcher watcher;
    QSettings* settings = nullptr;  // a test's own file; none: nothing remembered
    Clock* clock = nullptr;  // a test's fake clock; none: the steady clock
    QTemporaryDir dir;  // the program's folder: no skin, no pictures unless a test adds them
    std::unique_ptr<MainWindow> window;

    Services services()
    {
        Services s;
        s.port = &port;
        s.enumerator = &enumerator;
        s.dialogs = &dialogs;
        s.urls = &urls;
        s.pictures = &pictures;
        s.programDir = dir.path();
        s.settings = settings;
        s.portWatcher = &watcher;
        s.files = &files;
        s.clock = clock;
        return s;
    }
    MainWindow& make(bool start = true)
    {
        window = std::make_unique<MainWindow>(services());
        if (start)
            window->startUp();
        return *window;
    }
    template <class T> T* w(form::Name<T> name) { return window->form().get(name); }
    void click(form::Name<QAbstractButton> name)
    {
        auto* b = w(name);
        Q_ASSERT_X(b, "click", name.text);
        b->click();
    }
    // Opens the fake port through the window, as a user would.
    void openPort(const QString& portName = QStringLiteral("COM3"))
    {
        w<QComboBox>(ui::Combo7)->setEditText(portName);
        click(ui::Command1);
    }
    // The logs' content, text still queued for the screen included.
    QString sendLog() { return window->sendLog()->text(); }
    QString receiveLog() { return window->receiveLog()->text(); }
};

// The window on a real QSerialPort, for end-to-end tests on pseudo-terminals. The port list
// holds the given devices, or asks the given enumerator.
struct RealPortWindow {
    QtSerialPort port;
    FakePortEnumerator devices;
    RecordingDialogs dialogs;
    RecordingUrlOpener urls;
    FakePictureLoader pictures;
    FakeFileDialogs files;
    std::unique_ptr<MainWindow> window;

    explicit RealPortWindow(QList<DeviceRecord> list, IPortEnumerator* enumerator = nullptr)
    {
        devices.list = std::move(list);
        Services s{&port,     enumerator ? enumerator : &devices,           &dialogs, &urls,
                   &pictures, QDir::tempPath() + QStringLiteral("/wn-none")};
        s.files = &files;
        window = std::make_unique<MainWindow>(s);
        window->startUp();
    }
};

}  // namespace wn::test
