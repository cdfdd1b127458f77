#pragma once
// Per device and per kind of table: which columns are hidden, the order the user chose
// and the column widths, kept in the device store as one JSON value written 400 ms
// after the last change. It also applies the table's default column set the first time
// and merges the defaults of columns that a later schema brings.

#include "core/src/clock.h"
#include "core/src/device_store.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

// Every column key of a table in layout order, and those visible by default.
struct ColumnDefaults {
    QStringList known{};
    QStringList shown{};
};

// Texts without repeats, in insertion order, with a lookup index.
class OrderedKeys {
public:
    OrderedKeys() = default;
    explicit OrderedKeys(const QStringList& keys);
    bool contains(const QString& key) const { return index_.contains(key); }
    void add(const QString& key);
    void remove(const QString& key);
    void clear();
    bool isEmpty() const { return keys_.isEmpty(); }
    int size() const { return int(keys_.size()); }
    const QStringList& keys() const { return keys_; }

private:
    QStringList keys_{};
    QSet<QString> index_{};
};

class ColumnPrefs : public QObject {
    Q_OBJECT
public:
    using DefaultsSource = std::function<std::optional<ColumnDefaults>()>;

    ColumnPrefs(kit::DeviceStore& store, QString tableKey, DefaultsSource defaults,
                kit::Clock& clock = kit::Clock::system());

    // Reads the stored value and applies it together with the defaults. A stored value
    // that is not the expected JSON ends it silently.
    QCoro::Task<> restore();

    double widthOf(const QString& key, double fallback) const;
    // Stores `width + change`, kept within 36..900.
    void resize(const QString& key, double width, double change);
    void hide(const QString& key);
    // The order becomes `shownKeys` with `key` put just before `before` (at the end when
    // `before` is not shown).
    void move(const QString& key, const QString& before, const QStringList& shownKeys);
    // Hides the keys of `allKeys` not in `keys`; the order and the widths stay.
    void showOnly(const QStringList& keys, const QStringList& allKeys);
    // Forgets the hidden keys, the widths and the order.
    void showAll();
    // Stops the wait and releases the listeners. A change still waiting is written now,
    // so closing a grid right after a change keeps it.
    void dispose();

    const QString& tableKey() const { return tableKey_; }
    bool defaulted() const { return defaulted_; }
    const OrderedKeys& hidden() const { return hidden_; }
    const QStringList& order() const { return order_; }
    const QHash<QString, double>& widths() const { return widths_; }
    // The device value as it would be written now.
    QString deviceValue() const;

signals:
    void changed();

private:
    void set(const std::function<void()>& change);
    void setWidth(const QString& key, double width);
    void write();
    void applyDefaults();
    void showNewDefaults();
    QString key() const;

    kit::DeviceStore& store_;
    QString tableKey_;
    DefaultsSource defaults_;
    kit::Clock& clock_;
    bool defaulted_ = false;
    OrderedKeys defaultKeys_{};
    OrderedKeys knownKeys_{};
    // Width by column key, with the keys in the order first set.
    QHash<QString, double> widths_{};
    QStringList widthOrder_{};
    OrderedKeys hidden_{};
    QStringList order_{};
    std::unique_ptr<kit::TimerHandle> writeTimer_{};
};

} // namespace drelk
