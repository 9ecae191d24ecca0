#pragma once
// Compiled first into every test program (vistrel_add_test). Qt Test's waits (QTRY_VERIFY,
// QTRY_COMPARE and their _WITH_TIMEOUT forms) take their bound times the machine factor of the
// test's CTest entry (test_support::ScaledMs): a bound only ends a wait for something that does
// not come, and a loaded machine with sanitizers takes several times a quiet one's time for
// what does come. A wait that runs out fails at once, at its own line (Qt's second, doubled
// wait to suggest a longer bound is left out: with the factor it would outlast the test's
// own limit).
#include <QtTest/qtestcase.h>

#include "test_support.h"

#undef QTRY_TIMEOUT_DEBUG_IMPL
#define QTRY_TIMEOUT_DEBUG_IMPL(expr, timeoutValue, step)

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_timeoutValue = test_support::ScaledMs(timeout); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL((expr), qt_test_timeoutValue, qt_test_step); }
