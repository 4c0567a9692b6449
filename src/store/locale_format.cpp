#include "store/locale_format.h"

#include <QRegularExpression>

QString LocaleDateText(const QLocale& locale, const QDate& date) {
    QString fmt = locale.dateFormat(QLocale::ShortFormat);
    // Qt's short formats often carry a two-digit year; logs need the whole year.
    if (!fmt.contains(QLatin1String("yyyy"))) fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, fmt);
}

QString LocaleTimeText(const QLocale& locale, const QTime& time) {
    QString fmt = locale.timeFormat(QLocale::LongFormat);
    // The long format ends with the time zone; the old program's long time had none.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    fmt.remove(zone);
    return locale.toString(time, fmt.trimmed());
}

QString LocaleDateTimeText(const QLocale& locale, const QDateTime& dateTime) {
    return LocaleDateText(locale, dateTime.date()) + QLatin1Char(' ') + LocaleTimeText(locale, dateTime.time());
}
