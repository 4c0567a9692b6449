#pragma once
// Date and time texts in the user's locale, as the device-message list and the measurement
// log show them: the short date with a four-digit year, a blank, the long time without zone.

#include <QDateTime>
#include <QLocale>

QString LocaleDateText(const QLocale& locale, const QDate& date);
QString LocaleTimeText(const QLocale& locale, const QTime& time);
QString LocaleDateTimeText(const QLocale& locale, const QDateTime& dateTime);
