#pragma once
// Pictures kept by the display server. Under X11 each picture is handed to the server once, as a
// pixmap, and a picture box (a native window of its own) shows one by making it the window's
// background: a slideshow's turn is then two small requests. Painted through the toolkit instead,
// a turn sends the whole picture again and, before it may draw over the pixels it last sent
// through shared memory, waits for the server to answer that it has read them, which wakes the
// program three times a turn where the timer alone wakes it once.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_stamp.h"

class QWidget;

namespace wn {

class ServerPictures {
public:
    // For `box` on this display, when the server can keep its pictures (X11, a window whose
    // depth and pixel layout a 32-bit QImage fills as it is); nullptr elsewhere: the box paints
    // its pictures itself. Makes `box` a native window of its own (its ancestors' too; its
    // siblings stay drawn into their window). Asked for once the box is on screen.
    static std::unique_ptr<ServerPictures> make(QWidget& box);
    ~ServerPictures();
    ServerPictures(const ServerPictures&) = delete;
    ServerPictures& operator=(const ServerPictures&) = delete;

    // Shows the picture `key` names at `size` (device pixels) as the box's window's background;
    // `picture` makes it, asked only when the server does not have it yet. False: it could not
    // be shown (the box paints it itself from then on).
    bool show(qint64 key, QSize size, const std::function<QImage()>& picture);

    // Pictures the server holds for the box; a few at most, for a slideshow of a few pictures.
    int kept() const { return int(pixmaps_.size()); }
    static constexpr int kMaxKept = 16;

    // Turns of a slideshow whose pictures the server keeps need nothing of the toolkit: they are
    // made by a small program started beside this one (wn7330-picture-turns), and the console
    // sleeps on. A wake costs by the size of the process woken (on virtual machines in
    // proportion to the memory it has mapped): the console's wake costs several times the small
    // program's.
    //
    // One picture of the show: its file as it was when it was read, and the picture the server
    // keeps of it (`key` as given to show(); none: the file is no picture, its turn shows
    // nothing).
    struct Turn {
        QByteArray path;  // in the file system's encoding
        FileStamp stamp;
        std::optional<qint64> key;
    };
    // Turns through `turns` one every `intervalMs`, the first at once, showing turns[next]. False, and nothing started, when a picture is not kept by the server (at
    // the box's present size), or nothing can turn. A turn whose file is no longer as it was
    // shows nothing and stops the turns, then calls `changed` (the turns are over by then); so
    // does a turning program that ends or cannot start, and from then on the box's turns are
    // the console's own (false here).
    bool startTurns(std::vector<Turn> turns, int next, int intervalMs, std::function<void()> changed);
    // Stops the turns (a turn under way is finished first): the index the next turn would have
    // shown and the one the window shows (-1: none shown since the start).
    struct Stopped {
        int next = 0;
        int shown = -1;
    };
    Stopped stopTurns();
    bool turning() const;

private:
    struct Connection;
    struct Turner;
    ServerPictures(QWidget& box, Connection* c, std::uint8_t depth);
    void forgetAll();

    QWidget& box_;
    Connection* c_;
    std::uint8_t depth_;
    QHash<qint64, std::uint32_t> pixmaps_;  // by the picture's key; all of one size
    QSize size_;
    std::unique_ptr<Turner> turner_;  // made at the first start
};

}  // namespace wn
