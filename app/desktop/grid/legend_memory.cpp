/*
 * Keeps two lists of texts in memory and mirrors them to the device store as one JSON object. A
 * change is made to the lists first and save then writes both, so the lists are current before the
 * write ends. load replaces the lists with the stored ones, so it belongs before the first change:
 * a save writes just what is held at that moment.
 */
#include "app/desktop/grid/legend_memory.h"

#include "core/src/device_store.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString storeKey = QStringLiteral("drelk.legends");

// The texts of a list member; none when the member is there but not a list of texts.
std::optional<QStringList> textsAt(const kit::Json& map, const char* key)
{
    auto found = map.find(key);
    // A missing member counts as an empty list, so loading an object without it empties that list.
    if (found == map.end())
        return QStringList();
    if (!found->is_array())
        return std::nullopt;
    QStringList texts;
    for (const kit::Json& entry : *found) {
        if (!entry.is_string())
            return std::nullopt;
        texts.push_back(kit::toQString(entry.get<std::string>()));
    }
    return texts;
}

kit::Json jsonList(const QStringList& texts)
{
    kit::Json list = kit::Json::array();
    for (const QString& text : texts)
        list.push_back(kit::toStdString(text));
    return list;
}

} // namespace

LegendMemory::LegendMemory(kit::DeviceStore& store)
    : store_(store)
{
}

QCoro::Task<> LegendMemory::load()
{
    // The memory may be gone when the read completes, so this copy in the coroutine is tested
    // before any member is touched.
    const std::weak_ptr<int> alive = alive_;
    auto reading = store_.read(storeKey);
    const std::optional<QString> stored = co_await std::move(reading);
    if (alive.expired() || !stored)
        co_return;
    kit::Json value;
    try {
        value = kit::parseJson(kit::toStdString(*stored));
    } catch (const std::exception&) {
        co_return;
    }
    if (!value.is_object())
        co_return;
    const std::optional<QStringList> recent = textsAt(value, "recent");
    if (!recent)
        co_return;
    recent_ = *recent;
    const std::optional<QStringList> favourites = textsAt(value, "favourites");
    if (!favourites)
        co_return;
    // Repeats are dropped and the first place kept, because toggleFavourite takes out a single
    // entry per call.
    favourites_.clear();
    for (const QString& favourite : *favourites)
        if (!favourites_.contains(favourite))
            favourites_.push_back(favourite);
}

QCoro::Task<> LegendMemory::used(QString value)
{
    // Removing the value first moves it rather than repeating it: a, b, c becomes c, a, b after
    // using c.
    recent_.removeAll(value);
    recent_.prepend(value);
    while (recent_.size() > recentLimit)
        recent_.removeLast();
    auto saving = save();
    co_await std::move(saving);
}

QCoro::Task<> LegendMemory::toggleFavourite(QString value)
{
    // removeOne returns false when the value was not there, which is the case for adding it.
    if (!favourites_.removeOne(value))
        favourites_.push_back(value);
    auto saving = save();
    co_await std::move(saving);
}

QCoro::Task<> LegendMemory::save()
{
    const kit::Json value{{"recent", jsonList(recent_)}, {"favourites", jsonList(favourites_)}};
    auto writing = store_.write(storeKey, kit::toQString(kit::dumpJson(value)));
    co_await std::move(writing);
}

} // namespace drelk
