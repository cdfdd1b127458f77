#pragma once
// All records of one hole, watched: the map from record table to the list of record
// maps (empty until the first answer), kept while the object lives. Watching another
// hole ends the old watch and starts a new one.

#include "core/src/db/subscription.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>

namespace drelk {

class Repository;

class AllRecords : public QObject {
    Q_OBJECT
public:
    AllRecords(Repository& repository, QObject* parent = nullptr);

    void watch(const QString& locationUuid);
    const QString& locationUuid() const { return locationUuid_; }
    const kit::Json& records() const { return records_; }

signals:
    void changed();

private:
    Repository& repository_;
    QString locationUuid_;
    kit::Json records_ = kit::Json::object();
    bool watching_ = false;
    kit::Subscription subscription_;
};

} // namespace drelk
