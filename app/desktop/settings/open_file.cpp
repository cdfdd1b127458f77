/*
 * Returns a path from the system's open dialog, or the scripted answer while one is installed.
 * Scripted answers nest: each remembers the one before it and restores it, so they must be
 * destroyed in reverse order.
 */
#include "app/desktop/settings/open_file.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace drelk {

namespace {
ScriptedOpenFile* scripted = nullptr;
}

std::optional<QString> chooseFileToOpen(QWidget* context, const QString& label, const QString& extension)
{
    if (scripted) {
        ++scripted->asked;
        return scripted->answer;
    }
    // The label "Template" with the extension "json" gives the filter "Template (*.json)".
    const QString path = QFileDialog::getOpenFileName(
        context, QString(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        label + QStringLiteral(" (*.") + extension + QStringLiteral(")"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

ScriptedOpenFile::ScriptedOpenFile(std::optional<QString> answer) : answer(std::move(answer)), before_(scripted)
{
    scripted = this;
}

ScriptedOpenFile::~ScriptedOpenFile() { scripted = before_; }

} // namespace drelk
