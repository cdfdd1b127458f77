#pragma once
// Terrain surfaces coming into a project from files (LandXML, or point lists of easting,
// northing and level), chosen, named and given a role in the import dialog and kept as
// site documents of kind "surface"; one kept surface renamed, given another role or
// deleted in the surface dialog.

#include "app/log/geometry/terrain_surface.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;

// The message bar line of the window holding the context, when it has one.
void saySite(QWidget* context, const QString& text);

// A surface as the lists show it: its name and its role in lower case in brackets.
QString surfaceListName(const TerrainSurface& surface);

// The caption under a surface's name in the import dialog: the grid's size or the
// drawing mesh's points and triangles, the level range and the note.
QString surfaceCaption(const TerrainSurface& surface);

// The file name without its last extension ("site.points.xyz" gives "site.points").
QString baseNameOf(const QString& fileName);

// The surfaces read from one file, each kept or not, named and given a role.
class SurfaceImportView : public QWidget {
    Q_OBJECT
public:
    SurfaceImportView(kit::OfficeDialog& dialog, std::vector<TerrainSurface> surfaces, const QString& fileName);

    QCheckBox* keepBox(int i) const { return rows_[i].keep; }
    QLineEdit* nameField(int i) const { return rows_[i].name; }
    QComboBox* roleBox(int i) const { return rows_[i].role; }
    QPushButton* keepButton() const { return keep_; }
    // The ticked surfaces, named and with their roles, in order.
    std::vector<TerrainSurface> chosen() const;

private:
    struct Row {
        QCheckBox* keep = nullptr;
        QLineEdit* name = nullptr;
        QComboBox* role = nullptr;
    };
    void refresh();

    kit::OfficeDialog& dialog_;
    std::vector<TerrainSurface> surfaces_;
    std::vector<Row> rows_;
    QPushButton* keep_;
};

// Picks a surface file, reads it, lets the user choose in the import dialog and keeps
// the chosen surfaces with the project. Says how many were kept, what could not be read
// and which surface could not be stored.
QCoro::Task<> importSurface(QWidget* context, QString projectUuid, AppServices& services);

// One kept surface: its name and role; "Delete" removes it at once.
class SurfaceView : public QWidget {
    Q_OBJECT
public:
    SurfaceView(kit::OfficeDialog& dialog, const TerrainSurface& surface);

    QLineEdit* nameField() const { return name_; }
    QPushButton* roleButton(SurfaceRole role) const;
    SurfaceRole role() const { return role_; }
    QString name() const;

private:
    QLineEdit* name_;
    QButtonGroup* roles_;
    SurfaceRole role_;
};

QCoro::Task<> showSurfaceDialog(QWidget* context, AppServices& services, TerrainSurface surface);

} // namespace drelk
