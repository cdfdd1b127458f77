#pragma once
// The phone's picture picker: a sheet over the window, never wider than it, that lists the
// folders and then the pictures of one folder (the pictures folder at first) with the
// folder's name, "Up" to its parent and "Cancel". A tap on a folder opens it, a tap on a
// picture chooses it.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace drelk {

// The object name of the picker's layer.
inline const char* const picturePickerName = "picture-picker";

// The device's pictures folder, else the home folder when it has none.
QString picturesFolder();

// Completes with the path of the chosen picture, or none when the user cancels.
// `extensions` are without a dot and matched in either case.
QCoro::Task<std::optional<QString>> choosePicture(QWidget* context, QStringList extensions,
                                                  QString folder = picturesFolder());

} // namespace drelk
