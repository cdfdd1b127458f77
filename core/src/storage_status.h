#pragma once
// Whether this copy of the program owns its local database and whether its storage is
// persistent; on this platform both always are.
#include <QObject>
#include <QCoroTask>

namespace kit {

class StorageStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool ownsDatabase() const { return ownsDatabase_; }
    bool persistent() const { return persistent_; }

    QCoro::Task<> check();

signals:
    void changed();

private:
    bool ownsDatabase_ = true;
    bool persistent_ = true;
};

} // namespace kit
