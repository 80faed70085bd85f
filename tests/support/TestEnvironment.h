#pragma once

#include <QString>

// Points the standard user defaults at a private folder of this test process
// (tests run in parallel in one session and would otherwise share one
// defaults file). Call first, before anything reads a setting.
void isolateUserDefaults();

// Stores the interface language ("ru", "en", "ar" ...) under "wallet.language".
void setInterfaceLanguage(const QString &code);

// Sets the process's default time zone for date formatting (an IANA name).
void setTestTimeZone(const char *zone);
