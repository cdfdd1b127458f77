// The quick section logo from a test HTTPS server: in time it is the server's image; a
// blank address, an error, a plain http address and an answer after 6 s give the
// built-in logo.

#include "app/sections/quick_section_logo.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(QuickSectionLogoTest, ServerImageInTimeElseTheBuiltInOne)
{
    testing_support::ScriptedServer scripted;
    testing_support::TrustedCa trust(scripted.caFile());
    const std::string office = png(90, 30).toStdString();
    scripted.answer("GET", "/logo.png", {.status = 200, .body = office, .contentType = "image/png"});
    scripted.answer("GET", "/slow.png", {.status = 200, .body = office, .contentType = "image/png", .delayMs = 6000});
    scripted.answer("GET", "/gone.png", {.status = 500, .body = "", .contentType = "text/plain"});

    const QImage builtIn = testing_support::awaitTask(drelk::loadQuickSectionLogo(std::nullopt));
    ASSERT_FALSE(builtIn.isNull());
    EXPECT_EQ(testing_support::awaitTask(drelk::loadQuickSectionLogo(scripted.origin() + "/logo.png")).size(), QSize(90, 30));
    for (const QString& address : {QString("  "), scripted.origin() + "/gone.png", scripted.origin() + "/slow.png",
                                   QString("http://127.0.0.1:1/logo.png")})
        EXPECT_EQ(testing_support::awaitTask(drelk::loadQuickSectionLogo(address)).size(), builtIn.size())
            << address.toStdString();
}
