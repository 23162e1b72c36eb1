#include <gtest/gtest.h>

#include <QApplication>

#include "app/main_window.h"

int main(int argc, char** argv)
{
    // Widgets are tested without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    wn::applyDefaultFont();  // the font the product lays its form out with
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
