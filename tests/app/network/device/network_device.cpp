// One device of the program for the test across a network: its own database, mutation
// queue, sync engine and adapter against the server at --origin, trusting the authority
// of DRELK_CA_FILE. Reads one command a line from standard input and answers one line on
// standard output, "ok ..." or "error ...":
//   sign-in EMAIL LOG       asks for a code, reads the last one for EMAIL from the server's
//                           log file LOG (as the e-mail would bring it) and verifies it
//   project NAME            a project with one investigation; answers the investigation
//   hole INVESTIGATION ID   a hole with the hole id ID; answers its uuid
//   rename HOLE ID          changes the hole id of the hole
//   record HOLE TEXT        a stratum of the hole described TEXT; answers its uuid
//   sync                    one sync run; "ok" or "error" with the run's error
//   timeout MS              the time-out of JSON exchanges (4 s at first; the program's is 30 s)
//   report                  what the device holds, as one JSON object: holes (uuid to hole
//                           id), records (uuid to description), unsent (queued changes)
//   quit
// The program's headers take the JSON type as complete (the other units have it precompiled).
#include <nlohmann/json.hpp>

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/db/document_codec.h"
#include "core/src/email_sign_in.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/settings_file_store.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

using testing_support::awaitTask;

namespace {

QString lastCode(const QString& logFile, const QString& email)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(
        QStringLiteral("Sign-in code for %1: (\\d{6})").arg(QRegularExpression::escape(email.toLower())));
    QString code;
    for (auto it = line.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        code = it.next().captured(1);
    return code;
}

class Device {
public:
    Device(const QString& origin, const QString& folder)
        : api_(origin)
        , session_(api_, store_)
        , settings_(QDir(folder).filePath(QStringLiteral("settings.ini")))
    {
        // A sync over a cut link gives up within seconds, as the program's would.
        api_.jsonTimeout = std::chrono::milliseconds(4000);
        session_.settingsStore = &settings_;
        auto database = std::make_unique<drelk::AppDatabase>(QDir(folder).filePath(QStringLiteral("device.sqlite")));
        services_ = awaitTask(drelk::AppServices::create(session_, std::move(database)));
        awaitTask(session_.restore());
    }

    std::string run(const QStringList& words, const QString& rest)
    {
        const QString command = words.value(0);
        drelk::Repository& repository = services_->repository();
        if (command == QLatin1String("sign-in") && words.size() == 3) {
            kit::EmailSignIn signIn(session_);
            awaitTask(signIn.start(words[1]));
            awaitTask(signIn.verify(words[1], lastCode(words[2], words[1])));
            return "ok " + session_.account()->deviceUuid.toStdString();
        }
        if (command == QLatin1String("project") && words.size() >= 2) {
            const auto made = awaitTask(repository.createProject(kit::Json{{"name", kit::toStdString(words[1])}},
                                                                 kit::Json{{"name", "Log"}}));
            return "ok " + made.log.toStdString();
        }
        if (command == QLatin1String("hole") && words.size() == 3)
            return "ok "
                   + awaitTask(repository.createLocation(words[1], kit::Json{{"hole_id", kit::toStdString(words[2])}}))
                         .toStdString();
        if (command == QLatin1String("rename") && words.size() == 3) {
            awaitTask(repository.updateLocation(words[1], kit::Json{{"hole_id", kit::toStdString(words[2])}}));
            return "ok";
        }
        if (command == QLatin1String("record") && words.size() >= 3) {
            const kit::Json stratum{{"top_depth", 0}, {"bottom_depth", 1}, {"description", kit::toStdString(rest)}};
            return "ok " + awaitTask(repository.saveRecord(stratum, words[1], "strata")).toStdString();
        }
        if (command == QLatin1String("sync")) {
            awaitTask(services_->sync().sync());
            const auto& error = services_->sync().lastError();
            return error ? "error " + error->toStdString() : "ok";
        }
        if (command == QLatin1String("timeout") && words.size() == 2) {
            api_.jsonTimeout = std::chrono::milliseconds(words[1].toLongLong());
            return "ok";
        }
        if (command == QLatin1String("report"))
            return "ok " + report().dump();
        return "error unknown command";
    }

private:
    kit::Json report() const
    {
        return awaitTask(services_->database().call([this](kit::Connection& c) {
            kit::Json holes = kit::Json::object();
            for (const auto& hole : services_->database().locations().select(c))
                holes[hole.uuid.toStdString()] = kit::textOr(kit::decodeDocument(hole.data), "hole_id").toStdString();
            kit::Json records = kit::Json::object();
            for (const auto& record : services_->database().logRecords().select(c))
                records[record.uuid.toStdString()] =
                    kit::textOr(kit::decodeDocument(record.data), "description").toStdString();
            const auto unsent = c.queryValue("SELECT COUNT(*) FROM mutations");
            return kit::Json{{"holes", holes},
                             {"records", records},
                             {"unsent", unsent ? std::get<long long>(unsent->variant()) : 0LL}};
        }));
    }

    kit::MemoryDeviceStore store_;
    kit::Api api_;
    kit::Session session_;
    kit::SettingsFileStore settings_;
    std::unique_ptr<drelk::AppServices> services_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("origin"), QStringLiteral("The server's origin."), QStringLiteral("url")});
    options.addOption({QStringLiteral("folder"), QStringLiteral("The device's own folder."), QStringLiteral("path")});
    options.process(app);
    Device device(options.value(QStringLiteral("origin")), options.value(QStringLiteral("folder")));
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromStdString(line).trimmed();
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) == QLatin1String("quit"))
            break;
        const QString rest = text.section(QLatin1Char(' '), 2);
        std::string answer;
        try {
            answer = device.run(words, rest);
        } catch (const std::exception& failure) {
            answer = std::string("error ") + failure.what();
        }
        std::replace(answer.begin(), answer.end(), '\n', ' ');
        std::cout << answer << std::endl;
    }
    return 0;
}
