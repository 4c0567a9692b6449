#pragma once
// The request log of tessaro-sim --verbose: "#n T ms addr A fn F reg R n N = v1,v2 [-> outcome]".

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace clitest {

struct TRequest {
    int ms = 0;
    int function = 0;
    int reg = -1;
    QList<int> values;
};

inline QList<TRequest> ParseRequests(const QString& log) {
    static const QRegularExpression line(
        QStringLiteral("^#\\d+ (-?\\d+) ms addr \\d+ fn (\\d+)(?: object \\d+| reg (\\d+) n \\d+)?(?: = ([\\d,]+))?"));
    QList<TRequest> list;
    for (const QString& l : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch()) continue;
        TRequest r;
        r.ms = m.captured(1).toInt();
        r.function = m.captured(2).toInt();
        if (!m.captured(3).isEmpty()) r.reg = m.captured(3).toInt();
        for (const QString& v : m.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts)) r.values << v.toInt();
        list << r;
    }
    return list;
}

// The writes as "reg=value" (function 6) or "reg=high,low" (function 16), in order.
inline QStringList Writes(const QList<TRequest>& requests) {
    QStringList w;
    for (const TRequest& r : requests) {
        if ((r.function != 6 && r.function != 16) || r.values.isEmpty()) continue;
        QStringList values;
        for (const int v : r.values) values << QString::number(v);
        w << QStringLiteral("%1=%2").arg(r.reg).arg(values.join(QLatin1Char(',')));
    }
    return w;
}

}  // namespace clitest
