#pragma once
// The text macros of one device store: short keys that F3 expands into log words
// ("sc" → "Silty CLAY"), kept under "drelk.text_macros" as a JSON array of
// {"key", "text"} in list order. Until a stored list is read, the 20 built-ins apply.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace kit {
class DeviceStore;
}

namespace drelk {

struct TextMacro {
    QString key;
    QString text;
    bool operator==(const TextMacro&) const = default;
};

class TextMacros : public QObject {
    Q_OBJECT
public:
    static inline const QString storeKey = QStringLiteral("drelk.text_macros");

    // The one instance for the store, made on first use (its restore is started then)
    // and kept for as long as the program runs.
    static TextMacros& of(kit::DeviceStore& store);

    explicit TextMacros(kit::DeviceStore& store);

    static const std::vector<TextMacro>& builtIns();

    const std::vector<TextMacro>& macros() const { return macros_; }

    // Reads the stored list; an absent value keeps the list held, an unreadable one too.
    QCoro::Task<> restore();
    // Keeps the pairs whose trimmed key is not empty (key trimmed, text as given), tells
    // the listeners and writes the whole list.
    QCoro::Task<> save(std::vector<TextMacro> macros);

    // The text of the first macro whose key equals the word ignoring case.
    std::optional<QString> expansion(const QString& word) const;

signals:
    void changed();

private:
    kit::DeviceStore& store_;
    std::vector<TextMacro> macros_;
};

// The first problem of the editor's rows, in row order: a key that is not letters and
// digits, or a key used twice (ignoring case); rows blank in both key and text are
// ignored. Empty when there is none.
QString macroProblem(const std::vector<TextMacro>& rows);

} // namespace drelk
