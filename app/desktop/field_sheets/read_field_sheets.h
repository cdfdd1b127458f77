#pragma once
// Having the server read a borehole's uploaded field sheets, then bringing what it read
// into that borehole through the import dialog. Sheets read as another hole are brought
// in only when the user says so.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace drelk {

class AppServices;

QCoro::Task<> readFieldSheets(QWidget* context, QString holeUuid, AppServices& services);

} // namespace drelk
