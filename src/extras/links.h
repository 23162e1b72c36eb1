#pragma once
// The two web pages the window links to: the maker's site (the forum button) and its online
// shop (the shop picture). One place, so both stay easy to change.
#include <QUrl>

namespace wn::links {

inline constexpr const char* kForumAddress = "https://www.example.com/forum";
inline constexpr const char* kShopAddress = "https://shop.example.com/";

inline QUrl forumUrl() { return QUrl(QString::fromLatin1(kForumAddress)); }
inline QUrl shopUrl() { return QUrl(QString::fromLatin1(kShopAddress)); }

}  // namespace wn::links
