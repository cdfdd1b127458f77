#include "app/desktop/save_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <memory>

namespace drelk {

namespace {

SaveDialog*& scriptedSave()
{
    static SaveDialog* dialog = nullptr;
    return dialog;
}

// The end of one dialog, told once: when it finishes, or when it goes with its window.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    std::optional<QString> path;
    bool done = false;
    void finish(std::optional<QString> chosen)
    {
        if (done)
            return;
        done = true;
        path = std::move(chosen);
        emit ended();
    }
signals:
    void ended();
};

} // namespace

QCoro::Task<std::optional<QString>> NativeSaveDialog::choose(QWidget* context, SaveRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.label + QStringLiteral(" (*.") + request.extension + u')');
    dialog->setDefaultSuffix(request.extension);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(request.suggestedName);
    dialog->setWindowModality(Qt::WindowModal);

    auto end = std::make_unique<DialogEnd>();
    QObject::connect(dialog.data(), &QFileDialog::finished, end.get(), [e = end.get(), d = dialog](int result) {
        const QStringList files = d ? d->selectedFiles() : QStringList();
        e->finish(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.front()) : std::nullopt);
    });
    QObject::connect(dialog.data(), &QObject::destroyed, end.get(), [e = end.get()] {
        QMetaObject::invokeMethod(e, [e] { e->finish(std::nullopt); }, Qt::QueuedConnection);
    });
    dialog->open();
    auto ended = qCoro(end.get(), &DialogEnd::ended);
    co_await std::move(ended);
    if (dialog)
        dialog->deleteLater();
    co_return end->path;
}

ScriptedSaveDialog::ScriptedSaveDialog()
    : before_(scriptedSave())
{
    scriptedSave() = this;
}

ScriptedSaveDialog::~ScriptedSaveDialog() { scriptedSave() = before_; }

QCoro::Task<std::optional<QString>> ScriptedSaveDialog::choose(QWidget*, SaveRequest request)
{
    asked.push_back(std::move(request));
    co_return std::optional<QString>(answer);
}

SaveDialog& currentSaveDialog()
{
    static NativeSaveDialog native;
    return scriptedSave() ? *scriptedSave() : native;
}

} // namespace drelk

#include "save_dialog.moc"
