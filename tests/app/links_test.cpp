/*
 * Checks how links are split into hole and investigation ids, and how startup deals with an API
 * address it cannot accept.
 */
#include "app/drelk_app.h"
#include "app/startup.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"

#include <gtest/gtest.h>

namespace {

TEST(Links, HoleAndInvestigationSegments)
{
    struct Case {
        const char* link;
        std::optional<QString> hole;
        std::optional<QString> investigation;
    };
    // QUrl puts the host in lower case, so "HOLE" matches as a host, while "Hole" as a path
    // segment stays as written and does not. Empty segments from doubled slashes are skipped, and
    // a name with nothing after it gives no id.
    const Case cases[] = {
        {"kelvorand-drelk://hole/abc", QStringLiteral("abc"), std::nullopt},
        {"kelvorand-drelk://HOLE/abc", QStringLiteral("abc"), std::nullopt},
        {"https://x.example/a/hole/h1/investigation/i1", QStringLiteral("h1"), QStringLiteral("i1")},
        {"kelvorand-drelk://open/Hole/abc", std::nullopt, std::nullopt},
        {"kelvorand-drelk://investigation", std::nullopt, std::nullopt},
        {"kelvorand-drelk://x//investigation//i2", std::nullopt, QStringLiteral("i2")},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromUtf8(c.link));
        EXPECT_EQ(drelk::holeUuid(url), c.hole) << c.link;
        EXPECT_EQ(drelk::investigationUuid(url), c.investigation) << c.link;
    }
}

TEST(Startup, ApiUrlCheckedAndBadOriginShowsFailure)
{
    EXPECT_EQ(kit::apiOrigin(QStringLiteral("https://127.0.0.1:8443/")), QStringLiteral("https://127.0.0.1:8443"));
    // An origin must use https and have no path; a lone trailing slash is dropped.
    for (const char* bad : {"https://x.example/api", "http://x.example"})
        EXPECT_THROW(kit::apiOrigin(QString::fromUtf8(bad)), kit::ApiException) << bad;

    drelk::Program program;
    bool done = false;
    // The references come in as parameters because captures would end with the temporary lambda if
    // the coroutine were suspended. The refused origin lets it finish within this call, so done
    // can be checked at once.
    [](drelk::Program& p, bool& d) -> QCoro::Task<> {
        co_await drelk::start(p, QStringLiteral("http://x.example"), {}, std::make_unique<kit::MemoryDeviceStore>());
        d = true;
    }(program, done);
    ASSERT_TRUE(done);
    ASSERT_TRUE(program.failure);
    EXPECT_FALSE(program.root);
    EXPECT_EQ(program.window(), program.failure.get());
}

} // namespace
