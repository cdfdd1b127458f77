#pragma once
// Making a new section from the workspace (its commands and the project tree) or from a
// line on the site map: the project's placed holes in natural order of their identifiers
// and its section names go to the new section dialog, and the section made opens in a
// kept tab.

#include "app/data/rows_on_device.h"
#include "app/desktop/desktop_document.h"
#include "app/desktop/output_scope.h"
#include "app/desktop/sections/new_section_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace drelk {

class AppServices;
class DocumentsController;

// The section tab of a section uuid.
DesktopDocument sectionDocument(const QString& projectUuid, const QString& sectionUuid);

// Holes in natural order of their identifiers, then by uuid.
void sortHoleEntries(std::vector<HoleEntry>& holes);

// Completes with the new section's uuid, or none when nothing was made or the calling
// view went meanwhile.
QCoro::Task<std::optional<QString>> openNewSection(QWidget* context, QStringList chosen, DocumentsController& documents,
                                                   HolesOnDevice holes, ProjectOnDevice project, AppServices& services,
                                                   bool quick = false);

// The new section dialog over the holes given, following `line` when there is one (drawn
// on the site map or an alignment's), with the project's section names; the section made
// opens in a kept tab. Completes with its uuid, or none.
QCoro::Task<std::optional<QString>> askForNewSection(QWidget* context, std::vector<HoleEntry> holes,
                                                     std::optional<std::vector<QPointF>> line, QString projectUuid,
                                                     DocumentsController& documents, AppServices& services,
                                                     NewSectionChoices choices = {});

} // namespace drelk
