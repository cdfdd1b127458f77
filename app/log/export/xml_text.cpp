/*
 * Filters text by UTF-16 unit: xmlSafeText looks for the first doubtful unit and, if there is one,
 * copies the rest selectively.
 */
#include "app/log/export/xml_text.h"

namespace drelk {

namespace {

// Surrogates pass this test, so callers check them separately.
bool allowed(char16_t c)
{
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

QString xmlSafeText(const QString& text)
{
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    qsizetype i = 0;
    // Most texts need nothing: return them without a copy.
    while (i < size && allowed(data[i].unicode()) && !data[i].isSurrogate())
        ++i;
    if (i == size)
        return text;
    QString safe;
    safe.reserve(size);
    safe.append(data, i);
    for (; i < size; ++i) {
        const char16_t c = data[i].unicode();
        // A pair is kept whole and its second half skipped; a high surrogate at the very end is
        // dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1].unicode())) {
            safe.append(data[i]).append(data[i + 1]);
            ++i;
        } else if (!QChar::isSurrogate(c) && allowed(c)) {
            safe.append(data[i]);
        }
    }
    return safe;
}

} // namespace drelk
