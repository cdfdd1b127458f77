#pragma once
// The image forms of a site plan: a picture decoded into the PNG that is stored and drawn,
// at most 4096 pixels on its longer side, and the copy that is sent to the user's other
// computers, shrunk as JPEG to about 1,300,000 bytes. Both are pure and run on workers.

#include <QByteArray>
#include <optional>

namespace drelk {

struct PlanPng {
    QByteArray png;
    int width = 0;
    int height = 0;
    int originalWidth = 0;
    int originalHeight = 0;
};

constexpr int planLongestSide = 4096;
constexpr qsizetype planSyncBytes = 1'300'000;

// None when the bytes do not decode as an image.
std::optional<PlanPng> decodeToPng(const QByteArray& bytes);

// The bytes as they are up to `planSyncBytes` or when they do not decode; else a JPEG at
// quality 82, made 0.8 times narrower at quality 80 while over the limit and wider than
// 400 pixels.
QByteArray shrinkForSync(const QByteArray& bytes);

} // namespace drelk
