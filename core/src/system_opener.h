#pragma once
// The system's handler for URLs and files (the browser, the PDF viewer), behind one
// replaceable function so tests never open anything.
#include <QUrl>
#include <functional>

namespace kit {

// Gives true when the system took the URL.
using UrlOpener = std::function<bool(const QUrl&)>;

// Opens the URL with the current opener (QDesktopServices unless replaced).
bool openWithSystem(const QUrl& url);
// Replaces the opener and gives back the previous one.
UrlOpener replaceSystemOpener(UrlOpener opener);

} // namespace kit
