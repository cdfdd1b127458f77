/*
 * Turns the bytes of the word lists into a set of lower-case words that can refuse most unknown
 * texts cheaply. The whole-list reader splits and folds plain ASCII lines itself and hands other
 * lines to the slower single-line reader; both end in WordSet::insert. That method keeps the bit
 * filter and the hash set in step, and look-ups depend on this, since a word whose bits are not
 * set is reported as absent without asking the set.
 */
#include "app/desktop/spelling/word_lists.h"

#include <QFile>
#include <cstring>

// The word lists are resources of this static library, linked only when named.
static void initDictionaryResource() { Q_INIT_RESOURCE(dictionary); }

namespace drelk {

namespace {

bool asciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

// With 2^21 filter bits the remainders are the low 21 bits of each 32-bit half of the hash. Insert
// and contains must both get their bits here, or stored words would be missed.
std::pair<quint64, quint64> WordSet::positions(QStringView word)
{
    // FNV-1a over the UTF-16 units; its two halves name two bits of the filter.
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : word) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return {hash % filterBits, (hash >> 32) % filterBits};
}

bool WordSet::marked(quint64 bit) const
{
    return (filter_[bit / 64] >> (bit % 64)) & 1;
}

// The filter, 32768 blocks of 64 bits, is made at the first word, so an empty set costs nothing.
// The positions are taken before the word is moved away.
void WordSet::insert(QString word)
{
    if (filter_.empty())
        filter_.assign(filterBits / 64, 0);
    const auto [first, second] = positions(word);
    for (const quint64 bit : {first, second})
        filter_[bit / 64] |= quint64(1) << (bit % 64);
    words_.insert(std::move(word));
}

// A clear bit proves the word absent; two set bits may come from other words, so the set has the
// last say. The word must already be in lower case, as nothing is folded here.
bool WordSet::contains(const QString& word) const
{
    if (filter_.empty())
        return false;
    const auto [first, second] = positions(word);
    return marked(first) && marked(second) && words_.contains(word);
}

// Goes through insert, word by word, because uniting the two sets alone would leave the filter
// bits unset.
void WordSet::unite(const WordSet& other)
{
    for (const QString& word : other.words_)
        insert(word);
}

// Tests for empty and "#" lines again, as Unicode trimming can remove white space that the
// byte-wise trimming in addWordList leaves.
void addWordLine(WordSet& words, QStringView line)
{
    const QStringView word = line.trimmed();
    if (!word.isEmpty() && !word.startsWith(u'#'))
        words.insert(word.toString().toLower());
}

void addWordList(WordSet& words, QByteArrayView bytes)
{
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        // The last line may have no newline; it then ends with the bytes.
        const char* lineEnd = newline ? newline : end;
        const char* first = at;
        const char* last = lineEnd;
        while (first < last && asciiSpace(*first))
            ++first;
        while (last > first && asciiSpace(last[-1]))
            --last;
        at = lineEnd + 1;
        if (first == last || *first == '#')
            continue;
        bool ascii = true;
        for (const char* c = first; c < last && ascii; ++c)
            ascii = static_cast<unsigned char>(*c) < 0x80;
        if (!ascii) {
            // Other white space and case rules than ASCII's: the text's own.
            addWordLine(words, QString::fromUtf8(first, last - first));
            continue;
        }
        QString word(last - first, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(word.data());
        for (const char* c = first; c < last; ++c)
            *out++ = char16_t(*c >= 'A' && *c <= 'Z' ? *c + ('a' - 'A') : *c);
        words.insert(std::move(word));
    }
}

std::optional<WordSet> readWordLists(const QString& folder)
{
    // Must come before the files are opened, or the ":/" paths of a statically linked resource may
    // not be found.
    initDictionaryResource();
    QFile general(folder + QStringLiteral("/en_au.txt"));
    QFile trade(folder + QStringLiteral("/geotechnical.txt"));
    if (!general.open(QIODevice::ReadOnly) || !trade.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray generalBytes = general.readAll();
    const QByteArray tradeBytes = trade.readAll();
    WordSet words;
    // One word per newline at most, plus one for each list whose last line has no newline, so the
    // set need not grow while it is filled.
    words.reserve(generalBytes.count('\n') + tradeBytes.count('\n') + 2);
    addWordList(words, generalBytes);
    addWordList(words, tradeBytes);
    return words;
}

} // namespace drelk
