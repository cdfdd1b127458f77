#pragma once
// The spell checker of free text on the desktop: the Australian English and the
// geotechnical word lists (":/assets/dictionary/en_au.txt" and "geotechnical.txt", one
// word per line, "#" lines skipped) and the user's own words, kept under
// "drelk.dictionary" as a JSON array sorted by character code. Nothing is unknown until
// the lists are in.

#include "app/desktop/spelling/word_lists.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace kit {
class DeviceStore;
}

namespace drelk {

// An unknown word of a text: its range and its corrections.
struct SuggestionSpan {
    int start = 0;
    int end = 0;
    QStringList suggestions;
    bool operator==(const SuggestionSpan&) const = default;
};

class Spelling : public QObject {
    Q_OBJECT
public:
    static inline const QString storeKey = QStringLiteral("drelk.dictionary");
    static inline const QString assetFolder = QStringLiteral(":/assets/dictionary");

    // The one instance for the store, made on first use (loading from the program's
    // word lists is started then) and kept for as long as the program runs.
    static Spelling& of(kit::DeviceStore& store);

    explicit Spelling(kit::DeviceStore& store);

    // Reads the user's words, then the two word lists of `folder` (off the user-interface
    // thread). A list that cannot be read leaves the word set empty and the user's words
    // unused; nothing is said.
    QCoro::Task<> load(QString folder = assetFolder);
    void useWords(const QStringList& lines);
    bool ready() const { return ready_; }

    bool known(const QString& word) const;
    std::vector<SuggestionSpan> check(const QString& text) const;
    // At most five words one edit away, in the word's case.
    QStringList suggest(const QString& word) const;
    // Counts at once; stored in lower case with the other user words.
    QCoro::Task<> add(QString word);

    // The spell check of a text input (QLineEdit, QPlainTextEdit or QTextEdit): unknown
    // words underlined with a red wavy line, and the context menu below on right-click.
    void attach(QWidget* input);
    // The input's context menu with the corrections of the unknown word at the caret (or
    // just before it) and "Add “word” to dictionary" before the input's own entries.
    std::unique_ptr<QMenu> contextMenu(QWidget* input);

signals:
    void changed();

private:
    bool listed(const QString& lower) const;

    kit::DeviceStore& store_;
    WordSet words_;
    QSet<QString> userWords_;
    bool ready_ = false;
};

} // namespace drelk
