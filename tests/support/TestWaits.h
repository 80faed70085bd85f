#pragma once

// A test's wait for something to happen guards against a hang; it never
// judges speed. The tests run in parallel, on machines that other work keeps
// busy (a 2-core CI machine among them), where a page that loads in half a
// second when the machine is quiet can take several. So every wait without
// a time-out of its own (QTRY_* and, by this constant, QTest::qWaitFor) waits
// up to waitMs, and a wait that passes returns as soon as its condition holds.
// A check that something does NOT happen within a time is another matter: it
// can only pass more easily on a slow machine.

#include <QTest>

namespace WalletTestMain {
inline constexpr int waitMs = 20000;
} // namespace WalletTestMain

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, WalletTestMain::waitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, WalletTestMain::waitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, WalletTestMain::waitMs)
