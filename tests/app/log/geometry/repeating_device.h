#pragma once
// A read-only sequential device that serves a head, then a body repeated until the
// device has served `total` bytes: a large file that is never held in memory.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

class RepeatingDevice : public QIODevice {
public:
    RepeatingDevice(QByteArray head, QByteArray body, qint64 total)
        : head_(std::move(head))
        , body_(std::move(body))
        , total_(total)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return total_ - served_ + QIODevice::bytesAvailable(); }
    qint64 served() const { return served_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 n = 0;
        while (n < maxSize && served_ < total_) {
            const QByteArray& part = served_ < head_.size() ? head_ : body_;
            const qint64 at = served_ < head_.size() ? served_ : (served_ - head_.size()) % body_.size();
            const qint64 take = std::min({maxSize - n, qint64(part.size()) - at, total_ - served_});
            std::memcpy(data + n, part.constData() + at, size_t(take));
            n += take;
            served_ += take;
        }
        return n == 0 && served_ >= total_ ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_;
    QByteArray body_;
    qint64 total_;
    qint64 served_ = 0;
};
