/*
 * Hands URLs to one process-wide function that can be swapped at run time.
 */
#include "core/src/system_opener.h"

#include <QDesktopServices>

namespace kit {
namespace {

UrlOpener& opener()
{
    static UrlOpener current = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return current;
}

} // namespace

bool openWithSystem(const QUrl& url)
{
    return opener()(url);
}

UrlOpener replaceSystemOpener(UrlOpener replacement)
{
    // Moved out before the assignment below overwrites the stored function.
    UrlOpener previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}

} // namespace kit
