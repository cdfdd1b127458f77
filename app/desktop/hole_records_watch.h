#pragma once
// The records of some tables of a set of holes, watched for a page that shows a whole
// project: the stream starts again only when the set of holes changes, not on every
// change of the holes' rows.

#include "core/src/db/subscription.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace drelk {

class Repository;

class HoleRecordsWatch {
public:
    HoleRecordsWatch(Repository& repository, QStringList tables, std::function<void()> changed);
    ~HoleRecordsWatch();

    // Watches the records of these holes; the same set (in any order) keeps the stream.
    void watch(const QStringList& holeUuids);
    // The records by hole as the stream last gave them; an empty object before that.
    const kit::Json& records() const;
    // How many times a stream was started.
    int queries() const { return queries_; }

private:
    Repository& repository_;
    QStringList tables_;
    std::function<void()> changed_;
    std::unique_ptr<kit::Json> records_;
    QString key_;
    bool watched_ = false;
    int queries_ = 0;
    kit::Subscription stream_;
};

} // namespace drelk
