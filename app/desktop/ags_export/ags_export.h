#pragma once
// An investigation's AGS 4 file: written by the server from the investigation as it
// holds it, so the export syncs first, then downloads the server's file for the whole
// investigation or for chosen holes, saves it where the user picked (the save dialog's
// title saying which holes of which log go into the file) and checks it
// against the AGS rules before saying how it went. When changes of the investigation
// are still on this computer after the sync (refused or not sent), the file is saved
// and the user is told how many it lacks.

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace drelk {

class AppServices;

// Reports every failure itself from the sync on. `fileName`: the suggested name (".ags"
// is added when missing); `holes`: the holes' uuids, empty for every hole.
QCoro::Task<> exportAgs(QWidget* context, AppServices& services, QString fileName, QString investigationUuid,
    QStringList holes = {});

// "1 change on this computer is not in it yet." / "3 changes … are not in it yet."
QString changesNotInFile(int count);

// The save dialog's title: "Export AGS4: the 1,745 holes of J1234" for the whole log,
// "Export AGS4: BH01 of J1234", "… BH01, BH02 and BH03 of J1234", "… BH01, BH02, BH03
// and 4 more of J1234" for chosen holes (their identifiers, in order).
QString agsFileHolds(const QStringList& identifiers, bool wholeLog, const QString& log);

} // namespace drelk
