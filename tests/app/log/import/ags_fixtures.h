#pragma once
// Reading the AGS files of tests/data/ags.

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray agsBytes(const QString& name) {
    QFile file(QStringLiteral(DRELK_TEST_DATA "/ags/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
