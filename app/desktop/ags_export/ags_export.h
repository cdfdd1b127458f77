#pragma once
// An investigation's AGS 4 file: written by the server from the investigation as it
// holds it, so the export syncs first, then downloads the server's file for the whole
// investigation or for chosen holes, saves it where the user picked and checks it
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

} // namespace drelk
