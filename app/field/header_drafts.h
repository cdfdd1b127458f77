#pragma once
// The header edits of holes that are not saved yet, kept apart from the form that made
// them: a form that closes (another tab chosen, another document shown) leaves its
// edits here, and the next form of the same hole starts from them. One set lives with
// the object that owns it (the services object on the desktop, a hole editor).

#include "app/log/log_rules.h"
#include "core/src/json_fwd.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace drelk {

struct HeaderDraft {
    kit::Json values;       // the edited keys with their values
    QStringList edited;     // in the order they were first edited
    std::unordered_map<QString, QString> texts; // the fields' texts as typed
    Problems errors{};      // the messages of the last save that was refused
};

class HeaderDrafts : public QObject {
public:
    // The set of `owner`, made on first use as its child.
    static HeaderDrafts& of(QObject& owner);

    const HeaderDraft* find(const QString& holeUuid) const;
    // The holes that have a draft, in no particular order.
    QStringList holes() const;
    void keep(const QString& holeUuid, HeaderDraft draft);
    void drop(const QString& holeUuid);

private:
    explicit HeaderDrafts(QObject* owner);
    std::unordered_map<QString, HeaderDraft> drafts_;
};

} // namespace drelk
