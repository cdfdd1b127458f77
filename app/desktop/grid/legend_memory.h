#pragma once
// The legends this user picked last and marked as favourites, kept for the whole program
// under one device-store value ("drelk.legends"), so every page's picker offers the same
// recent and favourite legends once it has loaded again. Headless.

#include <QCoroTask>
#include <QStringList>
#include <memory>

namespace kit {
class DeviceStore;
}

namespace drelk {

class LegendMemory {
public:
    // Reads nothing until `load`. The store outlives the memory.
    explicit LegendMemory(kit::DeviceStore& store);

    // Most recent first, no repeats, at most 12.
    const QStringList& recent() const { return recent_; }
    // In the order they were added, no repeats.
    const QStringList& favourites() const { return favourites_; }
    bool isFavourite(const QString& value) const { return favourites_.contains(value); }

    // Takes the stored value. Without one nothing changes; a value that is not an object,
    // or whose "recent" or "favourites" is not a list of texts, is ignored from that
    // member on ("recent" is taken first).
    QCoro::Task<> load();
    // Puts the value first among the recent legends and writes the memory.
    QCoro::Task<> used(QString value);
    // Adds the value at the end of the favourites, or takes it out; writes the memory.
    QCoro::Task<> toggleFavourite(QString value);

    static constexpr int recentLimit = 12;

private:
    QCoro::Task<> save();

    kit::DeviceStore& store_;
    QStringList recent_;
    QStringList favourites_;
    // Lets a load that completes after the memory has gone leave it alone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace drelk
