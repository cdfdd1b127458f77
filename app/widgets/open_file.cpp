/*
 * Answers requests for files to read from the system dialog or, while one is installed, from a
 * script. The installed script is a single unlocked pointer shared by both choosers; constructing
 * a `ScriptedOpenFile` puts it in front of the previous one and destroying it brings that one
 * back.
 */
#include "app/widgets/open_file.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace drelk {

namespace {

ScriptedOpenFile* scriptedOpen = nullptr;

// "Label (*.jpg *.JPG *.jpeg *.JPEG)": the filter of the dialog, both cases of each
// extension, since the filter is case sensitive on Linux.
QString filterOf(const QString& label, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions) {
        for (const QString& form : {extension.toLower(), extension.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + form;
            // An extension without letters has the same form in both cases: "001" yields "*.001"
            // once.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

QString startFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

} // namespace

bool openFileScripted() { return scriptedOpen != nullptr; }

std::optional<QString> chooseFileToOpen(QWidget* context, const QString& label, const QStringList& extensions)
{
    if (scriptedOpen) {
        // Counted and recorded before the answer is looked at, so a scripted cancel registers as a
        // question too.
        ++scriptedOpen->asked;
        scriptedOpen->extensions = extensions;
        if (scriptedOpen->answer.isEmpty())
            return std::nullopt;
        return scriptedOpen->answer.front();
    }
    const QString path = QFileDialog::getOpenFileName(context, QString(), startFolder(), filterOf(label, extensions));
    // The dialog reports a cancel as an empty path.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QStringList chooseFilesToOpen(QWidget* context, const QString& label, const QStringList& extensions)
{
    if (scriptedOpen) {
        ++scriptedOpen->asked;
        scriptedOpen->extensions = extensions;
        return scriptedOpen->answer;
    }
    return QFileDialog::getOpenFileNames(context, QString(), startFolder(), filterOf(label, extensions));
}

// No answer becomes an empty list, which both choosers treat as a cancel.
ScriptedOpenFile::ScriptedOpenFile(std::optional<QString> answer)
    : answer(answer ? QStringList{*answer} : QStringList()), before_(scriptedOpen)
{
    scriptedOpen = this;
}

ScriptedOpenFile::ScriptedOpenFile(QStringList answer) : answer(std::move(answer)), before_(scriptedOpen)
{
    scriptedOpen = this;
}

// Nested scripts must end in reverse order of their creation, or `scriptedOpen` would be set to
// one already destroyed.
ScriptedOpenFile::~ScriptedOpenFile() { scriptedOpen = before_; }

} // namespace drelk
