// The stored PNG of a plan picture and the copy sent to other computers.

#include "app/sitemap/plan/plan_image.h"
#include "app/sitemap/plan/site_plan_sync.h"
#include "tests/core/src/await_task.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace drelk;
using testing_support::awaitTask;

namespace {

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return out;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

} // namespace

TEST(PlanImage, LargeTiffBecomesA4096PixelPng)
{
    QImage big(10000, 5000, QImage::Format_Grayscale8);
    big.fill(200);
    const std::optional<PlanPng> png = decodeToPng(encode(big, "TIFF"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 4096);
    EXPECT_EQ(png->height, 2048);
    EXPECT_EQ(png->originalWidth, 10000);
    EXPECT_EQ(png->originalHeight, 5000);
    const QImage back = QImage::fromData(png->png, "PNG");
    EXPECT_EQ(back.size(), QSize(4096, 2048));
    EXPECT_EQ(qGray(back.pixel(2000, 1000)), 200);

    // Upright: the height is the longer side. A small picture keeps its size.
    const std::optional<PlanPng> tall = decodeToPng(encode(QImage(50, 5000, QImage::Format_Grayscale8), "PNG"));
    ASSERT_TRUE(tall);
    EXPECT_EQ(QSize(tall->width, tall->height), QSize(41, 4096));
    const std::optional<PlanPng> small = decodeToPng(encode(noise(30, 20), "JPEG"));
    ASSERT_TRUE(small);
    EXPECT_EQ(QSize(small->width, small->height), QSize(30, 20));

    EXPECT_FALSE(decodeToPng(QByteArray("not a picture")));
}

TEST(PlanImage, OnlyPicturesOverTheLimitAreShrunkForSync)
{
    const QByteArray atLimit(planSyncBytes, 'x');
    EXPECT_EQ(awaitTask(SitePlanSync::forSync(atLimit)), atLimit);
    const QByteArray undecodable(planSyncBytes + 1, 'x');
    EXPECT_EQ(awaitTask(SitePlanSync::forSync(undecodable)), undecodable);

    // A PNG padded after its end to one byte over: re-encoded as a JPEG under the limit.
    QByteArray png = encode(noise(600, 500), "PNG");
    ASSERT_LT(png.size(), planSyncBytes);
    png.append(QByteArray(planSyncBytes + 1 - png.size(), '\0'));
    const QByteArray sent = awaitTask(SitePlanSync::forSync(png));
    EXPECT_TRUE(sent.startsWith("\xFF\xD8"));
    EXPECT_LE(sent.size(), planSyncBytes);
    EXPECT_EQ(QImage::fromData(sent).size(), QSize(600, 500));

    // Noise that JPEG cannot hold under the limit is narrowed by steps of 0.8.
    const QByteArray shrunk = shrinkForSync(encode(noise(2000, 1500), "PNG"));
    EXPECT_LE(shrunk.size(), planSyncBytes);
    const QImage narrowed = QImage::fromData(shrunk);
    EXPECT_LT(narrowed.width(), 2000);
    EXPECT_NEAR(double(narrowed.height()) / narrowed.width(), 0.75, 0.01);
}
