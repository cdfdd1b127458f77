#pragma once
// The words of the spelling word lists: plain text, one word per line, each line trimmed
// of white space, empty and "#" lines skipped, every word kept in lower case.

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

// The folded words, with a filter of bits before the set: most texts that are no word
// are told apart without a look into the set (a misspelt word's suggestions try some
// hundreds of texts, each a look-up that misses the cache).
class WordSet {
public:
    void reserve(qsizetype size) { words_.reserve(size); }
    void insert(QString word);
    bool contains(const QString& word) const;
    void unite(const WordSet& other);
    bool isEmpty() const { return words_.isEmpty(); }
    qsizetype size() const { return words_.size(); }

private:
    static constexpr int filterBits = 1 << 21;
    static std::pair<quint64, quint64> positions(QStringView word);
    bool marked(quint64 bit) const;

    QSet<QString> words_;
    std::vector<quint64> filter_;
};

// Adds the word of one line.
void addWordLine(WordSet& words, QStringView line);
// Adds the words of a whole list's UTF-8 bytes, in one pass with one string per word.
void addWordList(WordSet& words, QByteArrayView bytes);
// The words of "en_au.txt" and "geotechnical.txt" in `folder` (the program's own lists
// under ":/assets/dictionary"); none when either cannot be read.
std::optional<WordSet> readWordLists(const QString& folder);

} // namespace drelk
