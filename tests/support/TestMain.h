#pragma once

// The tests of one group (tests/CMakeLists.txt) are compiled into one
// program; every test is reached through a link of its own name,
// tests/<tier>_<file>, to that program. A test file ends with one of
//
//   WALLET_TEST_MAIN(TestClass)          as QTEST_MAIN: QApplication when
//                                        built with Qt Widgets, otherwise
//                                        QGuiApplication; windows are drawn
//                                        as the application draws them
//                                        (WalletTestMain::setUpRendering())
//   WALLET_TEST_GUILESS_MAIN(TestClass)  as QTEST_GUILESS_MAIN: QCoreApplication
//   WALLET_TEST_APPLESS_MAIN(TestClass)  as QTEST_APPLESS_MAIN: no application
//   WALLET_TEST_MAIN_FUNCTION(function)  a main of its own,
//                                        int function(int argc, char **argv)
//
// in place of QTest's macros, which would each define main(). The test is
// registered under "<tier>_<file>", read from the path of its source; the
// group's one main (TestMain.cpp) runs the test named by the program's name
// (argv[0], the link) or by its first argument:
//
//   tests/unit_tst_walletplans -v2
//   tests/unit_tests unit_tst_walletplans -v2
//
// Either way the test sees the link's path as argv[0] (its application name
// and the program it starts again, as before) and QtTest's own arguments
// after it. Test class names and these entry functions must be unique within
// a group: the sources are compiled together in batches.

#include <QCoreApplication>
#include <QString>
#include <QTest>

#include "TestWaits.h"

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define WALLET_TEST_GUI_APPLICATION QApplication
#ifdef QT_KEYPAD_NAVIGATION
#define WALLET_TEST_KEYPAD_NAVIGATION QApplication::setNavigationMode(Qt::NavigationModeNone);
#else
#define WALLET_TEST_KEYPAD_NAVIGATION
#endif
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define WALLET_TEST_GUI_APPLICATION QGuiApplication
#define WALLET_TEST_KEYPAD_NAVIGATION
#else
#define WALLET_TEST_GUI_APPLICATION QCoreApplication
#define WALLET_TEST_KEYPAD_NAVIGATION
#endif

namespace WalletTestMain {

using Entry = int (*)(int argc, char **argv);

// Registers a test's entry under the name "<tier>_<file>" taken from its
// source path (__FILE__). Returns true, for a static initialiser.
bool add(const char *sourceFile, Entry entry);

// The path this test was started by (its link, made absolute; not the
// group's program the link points to), to start the test again in a child
// process. QCoreApplication::applicationFilePath() resolves the link.
QString program();

// Draws windows as the application does (RenderingSetup::apply()).
void setUpRendering();

} // namespace WalletTestMain

// What QTest's main macros do (qtest.h), as a registered function. The
// application object is made as QTEST_QAPP_SETUP makes it.
#define WALLET_TEST_APPLICATION_(Application)                                                                    \
    Application app(argc, argv);                                                                                 \
    app.setAttribute(Qt::AA_Use96Dpi, true);

#define WALLET_TEST_ENTRY_(TestObject, ...)                                                                      \
    static int walletTestEntry_##TestObject(int argc, char **argv)                                               \
    {                                                                                                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                       \
        __VA_ARGS__                                                                                              \
        TestObject tc;                                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                                    \
    }                                                                                                            \
    [[maybe_unused]] static const bool walletTestAdded_##TestObject =                                            \
        WalletTestMain::add(__FILE__, &walletTestEntry_##TestObject);

#define WALLET_TEST_MAIN(TestObject)                                                                             \
    WALLET_TEST_ENTRY_(TestObject, WalletTestMain::setUpRendering();                                             \
                       WALLET_TEST_APPLICATION_(WALLET_TEST_GUI_APPLICATION) WALLET_TEST_KEYPAD_NAVIGATION)

#define WALLET_TEST_GUILESS_MAIN(TestObject) WALLET_TEST_ENTRY_(TestObject, WALLET_TEST_APPLICATION_(QCoreApplication))

#define WALLET_TEST_APPLESS_MAIN(TestObject) WALLET_TEST_ENTRY_(TestObject)

#define WALLET_TEST_MAIN_FUNCTION(function)                                                                      \
    [[maybe_unused]] static const bool walletTestAdded_##function = WalletTestMain::add(__FILE__, &function);
