#pragma once
// The two places the window links to: the forum button opens the user guide's start page, the
// shop picture opens its page on getting a module. By default both are pages of the guide that
// comes with the program (guide/ beside it in the build folder, in the documentation folder once
// installed). Each is a file of its own: the desktop's opener drops a "#fragment".
// Whoever distributes the console can replace either address in a small text file beside the
// program, "links.txt":
//
//     # comment
//     forum = https://forum.example.org/wn7330
//     shop  = https://shop.example.org/
//
// Only absolute http, https and file addresses are taken; a line that is not one of the two
// names with such an address is ignored and the default stays.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace wn::links {

inline constexpr const char* kLinksFile = "links.txt";
inline constexpr const char* kGuideFile = "guide/index.html";  // the start page
inline constexpr const char* kModulePage = "getting-a-module.html";  // beside the start page

struct Links {
    QUrl forum;
    QUrl shop;
    bool operator==(const Links&) const = default;
};

// Whether an address may be opened: absolute http or https with a host, or a local file.
bool acceptable(const QUrl& url);

// Where the guide is: beside the program, or in the documentation folder of an installed
// program (given relative to the program's folder); the first that exists, else the first.
QString guidePath(const QString& programDir, const QStringList& docDirsFromProgram);

// The built-in addresses for a guide whose start page is guideFile.
Links defaults(const QString& guideFile);

// The addresses after the replacements in the text of a links file. Bad lines are ignored and
// described in problems (when given).
Links parse(const QByteArray& text, Links base, QStringList* problems = nullptr);

// The addresses for a program in programDir: the defaults, replaced by its links file if it
// has one (a missing, unreadable or oversized file changes nothing).
Links load(const QString& programDir, const QStringList& docDirsFromProgram);

}  // namespace wn::links
