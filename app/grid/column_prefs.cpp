/*
 * Holds a table's column choices in memory, lets the grid change them and keeps them in the device
 * store. Changes pass through one helper that applies them, emits the changed signal and restarts
 * the write delay; when it runs out, the whole state is written as one JSON value. Restoring reads
 * that value back member by member, then either applies the default columns or merges those that
 * are new since the last time. The default and known keys are stored with the user's choices
 * because that merge compares against them. Disposing writes a waiting change at once.
 */
#include "app/grid/column_prefs.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace drelk {

using kit::Json;

OrderedKeys::OrderedKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        add(key);
}

// The list holds the order and the set answers lookups, so both must change together. A repeated
// key keeps its first position.
void OrderedKeys::add(const QString& key)
{
    if (index_.contains(key))
        return;
    index_.insert(key);
    keys_.append(key);
}

void OrderedKeys::remove(const QString& key)
{
    // The set reports whether the key was there, which spares a scan of the list for an absent
    // one.
    if (index_.remove(key))
        keys_.removeOne(key);
}

void OrderedKeys::clear()
{
    keys_.clear();
    index_.clear();
}

namespace {

constexpr auto writeDelay = std::chrono::milliseconds(400);
constexpr double minWidth = 36;
constexpr double maxWidth = 900;

Json textArray(const QStringList& keys)
{
    Json list = Json::array();
    for (const QString& key : keys)
        list.push_back(kit::toStdString(key));
    return list;
}

// The texts of an array member; none when the member is there but not an array of
// texts, an empty list when it is absent.
std::optional<QStringList> textsAt(const Json& map, const char* member)
{
    const auto found = map.find(member);
    if (found == map.end())
        return QStringList{};
    // A null member is not an array either and is refused, unlike an absent one.
    if (!found->is_array())
        return std::nullopt;
    QStringList texts;
    for (const Json& item : *found) {
        if (!item.is_string())
            return std::nullopt;
        texts.append(kit::toQString(item.get<std::string>()));
    }
    return texts;
}

// Adds the texts of an array member to `keys`; false when the member has another type.
bool addTexts(const Json& map, const char* member, OrderedKeys& keys)
{
    const std::optional<QStringList> texts = textsAt(map, member);
    if (!texts)
        return false;
    // The list is read completely before this point, so a single wrong item means that no key is
    // added.
    for (const QString& key : *texts)
        keys.add(key);
    return true;
}

} // namespace

ColumnPrefs::ColumnPrefs(kit::DeviceStore& store, QString tableKey, DefaultsSource defaults, kit::Clock& clock)
    : store_(store), tableKey_(std::move(tableKey)), defaults_(std::move(defaults)), clock_(clock)
{
}

QString ColumnPrefs::key() const
{
    return QStringLiteral("drelk.grid.") + tableKey_;
}

double ColumnPrefs::widthOf(const QString& key, double fallback) const
{
    return widths_.value(key, fallback);
}

// The caller passes the width the column has now, since one that was not resized has no stored
// width. A width of 50 with a change of -30 gives 20 and is stored as 36.
void ColumnPrefs::resize(const QString& key, double width, double change)
{
    set([&] { setWidth(key, std::clamp(width + change, minWidth, maxWidth)); });
}

void ColumnPrefs::setWidth(const QString& key, double width)
{
    // The key joins the order list the first time only; the device value walks that list, so a
    // width missing from it would not be saved.
    if (!widths_.contains(key))
        widthOrder_.append(key);
    widths_.insert(key, width);
}

void ColumnPrefs::hide(const QString& key)
{
    set([&] { hidden_.add(key); });
}

void ColumnPrefs::move(const QString& key, const QString& before, const QStringList& shownKeys)
{
    set([&] {
        QStringList keys = shownKeys;
        // The moved key is taken out before the target is looked up, so the index fits the
        // shortened list: moving a before c in a, b, c leaves b, c, finds index 1 and gives b, a,
        // c.
        keys.removeAll(key);
        const qsizetype at = keys.indexOf(before);
        keys.insert(at < 0 ? keys.size() : at, key);
        order_ = keys;
    });
}

void ColumnPrefs::showOnly(const QStringList& keys, const QStringList& allKeys)
{
    set([&] {
        const OrderedKeys shown(keys);
        // Earlier hidden keys are dropped first, so a key outside `allKeys` ends up not hidden.
        hidden_.clear();
        for (const QString& key : allKeys)
            if (!shown.contains(key))
                hidden_.add(key);
    });
}

// The remembered default and known keys stay, so the next restore does not hide the same columns
// again.
void ColumnPrefs::showAll()
{
    set([&] {
        hidden_.clear();
        widths_.clear();
        widthOrder_.clear();
        order_.clear();
    });
}

void ColumnPrefs::dispose()
{
    // A timer handle is present just while a change waits, because the callback clears it before
    // writing; without one there is nothing to save.
    if (writeTimer_) {
        writeTimer_.reset();
        write();
    }
    disconnect(this, &ColumnPrefs::changed, nullptr, nullptr);
}

// The change runs before the signal, so listeners read the new state. Assigning a new timer
// replaces the waiting one, so several quick changes, as in dragging a column edge, end in one
// write.
void ColumnPrefs::set(const std::function<void()>& change)
{
    change();
    emit changed();
    writeTimer_ = clock_.after(writeDelay, [this] {
        writeTimer_.reset();
        write();
    });
}

QString ColumnPrefs::deviceValue() const
{
    Json value = Json::object();
    Json widths = Json::object();
    for (const QString& column : widthOrder_)
        widths[kit::toStdString(column)] = widths_.value(column);
    value["widths"] = widths;
    value["hidden"] = textArray(hidden_.keys());
    value["order"] = textArray(order_);
    // These three members are left out when false or empty; restoring reads their absence the same
    // way.
    if (defaulted_)
        value["defaulted"] = true;
    if (!defaultKeys_.isEmpty())
        value["default_keys"] = textArray(defaultKeys_.keys());
    if (!knownKeys_.isEmpty())
        value["known_keys"] = textArray(knownKeys_.keys());
    return kit::toQString(kit::dumpJson(value));
}

void ColumnPrefs::write()
{
    // Started and not awaited; a failing write is the store's concern.
    store_.write(key(), deviceValue());
}

QCoro::Task<> ColumnPrefs::restore()
{
    QCoro::Task<std::optional<QString>> reading = store_.read(key());
    const std::optional<QString> stored = co_await reading;
    if (!stored) {
        applyDefaults();
        co_return;
    }
    Json value;
    try {
        value = kit::parseJson(kit::toStdString(*stored));
    } catch (const std::exception&) {
        // Text that does not parse ends here without defaults and without a write, so it stays in
        // the store until the next change.
        co_return;
    }
    if (!value.is_object())
        co_return;

    const auto defaultedMember = value.find("defaulted");
    // The type is checked first because reading a bool from another JSON type throws.
    if (defaultedMember != value.end() && !defaultedMember->is_boolean())
        co_return;
    defaulted_ = defaultedMember != value.end() && defaultedMember->get<bool>();

    if (!addTexts(value, "default_keys", defaultKeys_) || !addTexts(value, "known_keys", knownKeys_))
        co_return;

    widths_.clear();
    widthOrder_.clear();
    const auto widths = value.find("widths");
    if (widths != value.end()) {
        if (!widths->is_object())
            co_return;
        for (const auto& [name, width] : widths->items()) {
            if (!width.is_number())
                co_return;
            setWidth(kit::toQString(name), width.get<double>());
        }
    }

    hidden_.clear();
    if (!addTexts(value, "hidden", hidden_))
        co_return;
    const std::optional<QStringList> order = textsAt(value, "order");
    if (!order)
        co_return;
    order_ = *order;

    // A value stored without the flag gets the defaults now, which replace its hidden keys and
    // order but keep its widths.
    if (!defaulted_) {
        applyDefaults();
        co_return;
    }
    showNewDefaults();
    // Listeners must hear of the restored state even when the merge found nothing to change and
    // emitted no signal itself.
    emit changed();
}

void ColumnPrefs::applyDefaults()
{
    const std::optional<ColumnDefaults> defaults = defaults_();
    if (!defaults)
        return;
    set([&] {
        // The flag is saved with the state, so later restores merge new columns and do not
        // overwrite the user's choices.
        defaulted_ = true;
        defaultKeys_ = OrderedKeys(defaults->shown);
        knownKeys_ = OrderedKeys(defaults->known);
        hidden_.clear();
        // With a, b, c known and a, c shown, b is hidden.
        for (const QString& column : defaults->known)
            if (!defaultKeys_.contains(column))
                hidden_.add(column);
        order_.clear();
    });
}

void ColumnPrefs::showNewDefaults()
{
    const std::optional<ColumnDefaults> defaults = defaults_();
    if (!defaults)
        return;
    const OrderedKeys shown(defaults->shown);
    const OrderedKeys known(defaults->known);
    QStringList newlyShown;
    // New means absent from the remembered defaults. If those were a, b and the user hid b, a
    // schema showing a, b, c brings in c and leaves b hidden.
    for (const QString& column : shown.keys())
        if (defaultKeys_.isEmpty() || !defaultKeys_.contains(column))
            newlyShown.append(column);
    QStringList newlyHidden;
    // Without remembered known keys a new column cannot be told from an old one, so none is
    // hidden.
    if (!knownKeys_.isEmpty())
        for (const QString& column : known.keys())
            if (!knownKeys_.contains(column) && !shown.contains(column))
                newlyHidden.append(column);
    // The sizes reveal removals: if a column left the defaults, nothing is new but the counts
    // differ, and the remembered sets still have to be updated.
    if (newlyShown.isEmpty() && newlyHidden.isEmpty() && defaultKeys_.size() == shown.size()
        && knownKeys_.size() == known.size())
        return;
    set([&] {
        for (const QString& column : newlyShown)
            hidden_.remove(column);
        for (const QString& column : newlyHidden)
            hidden_.add(column);
        defaultKeys_ = shown;
        knownKeys_ = known;
    });
}

} // namespace drelk
