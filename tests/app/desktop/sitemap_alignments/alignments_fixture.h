#pragma once
// The site map page of the alignment and CAD tests: files written for the open dialog,
// the project's site documents as stored, the dialogs found in the window, and
// screenshots under artefacts/sitemap.

#include "app/widgets/open_file.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/site_overlay.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace alignments_test {

using namespace sitemap_test;

inline void picture(QWidget& view, const QString& name)
{
    drelk::test::screenshot(view, QStringLiteral("sitemap"), name);
}

inline QByteArray testData(const QString& path)
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/") + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class SiteDataTest : public SiteMapTest {
protected:
    QTemporaryDir folder;

    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // The project's stored documents of one kind, as the repository reads them now.
    template <class T, class Watch> std::vector<T> stored(Watch watch, const QString& project)
    {
        std::optional<std::vector<T>> value;
        const kit::Subscription stream
            = (computer.repo().*watch)(project, [&](const std::vector<T>& documents) { value = documents; });
        EXPECT_TRUE(settle([&] { return value.has_value(); }));
        return value.value_or(std::vector<T>{});
    }
    std::vector<drelk::SiteAlignment> alignments(const QString& project)
    {
        return stored<drelk::SiteAlignment>(&drelk::Repository::watchAlignments, project);
    }
    std::vector<drelk::SiteOverlay> overlays(const QString& project)
    {
        return stored<drelk::SiteOverlay>(&drelk::Repository::watchOverlays, project);
    }

    template <class View> View* dialog()
    {
        View* view = nullptr;
        settle([&] { return (view = parts->window.findChild<View*>()) != nullptr && view->isVisible(); });
        return view;
    }
    template <class View> bool closed()
    {
        return settle([&] {
            View* view = parts->window.findChild<View*>();
            return view == nullptr || !view->isVisible();
        });
    }
    // Replaces a field's text as typed.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

} // namespace alignments_test
