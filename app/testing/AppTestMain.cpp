// The application's test program: one QApplication on the offscreen platform for every test,
// with the XDG folders pointed at a temporary folder so no test touches real preferences.

#include "app/testing/Sandbox.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const tonemoor::testing::Sandbox sandbox;
    for (const auto& [name, value] : sandbox.environment())
        if (name.starts_with("XDG_"))
            qputenv(name.c_str(), QByteArray::fromStdString(value));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
