#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "private_temp.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto temporary = testing_support::privateTemporaryFolder();
    QApplication app(argc, argv);
    // The program's only locale, so that tests see what users see.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
