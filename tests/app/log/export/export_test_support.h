#pragma once
// Shared by the export tests: the entries of a ZIP archive in their order, XML checked
// with xmllint, and outside programs run with a time limit.

#include "tests/support/qstring_printer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>
#include <zip.h>

namespace export_test {

// Entry name → bytes, in the archive's order; empty when the bytes are no archive.
inline std::vector<std::pair<QString, QByteArray>> zipEntries(const QByteArray& bytes)
{
    std::vector<std::pair<QString, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QByteArray content(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries.emplace_back(QString::fromUtf8(stat.name), content);
    }
    zip_close(archive);
    return entries;
}

struct Outcome {
    int code = -1;
    QString output;
};

// Runs a program to its end (at most `seconds`); the code is -1 when it did not finish.
inline Outcome run(const QString& program, const QStringList& arguments, int seconds = 60)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

// xmllint's verdict on the bytes: empty when they are well-formed XML.
inline QString xmllintProblems(const QByteArray& xml, const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("part.xml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(xml);
    file.close();
    const Outcome lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    return lint.code == 0 ? QString() : QStringLiteral("exit %1: %2").arg(lint.code).arg(lint.output);
}

} // namespace export_test
