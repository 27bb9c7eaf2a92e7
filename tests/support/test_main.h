#pragma once

#include "app/app.h"
#include "support/fake_desktop.h"

#include <QTemporaryDir>
#include <QtTest>

// main() for a test that needs the application object: the real App over a
// fake desktop, with HOME and the settings folder in a fresh temporary folder
// so that no test reads or writes the real ones.
#define ORELODE_TEST_MAIN(TestClass)                                                                     \
    int main(int argc, char** argv)                                                                     \
    {                                                                                                    \
        QTemporaryDir home;                                                                              \
        qputenv("HOME", home.path().toLocal8Bit());                                                      \
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());            \
        App app(argc, argv);                                                                             \
        FakeDesktop desktop;                                                                             \
        TestClass test;                                                                                  \
        return QTest::qExec(&test, argc, argv);                                                          \
    }
