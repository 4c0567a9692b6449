/*
 * Shows a version string normalised by VersionParts to four dot-separated parts, fixed at
 * construction. paintEvent puts the text back whenever something else has changed it.
 */
#include "widgets/version_label.h"

TVersionLabel::TVersionLabel(QWidget* parent, const QString& version) : QLabel(parent) {
    setObjectName(QStringLiteral("VersionLabel1"));
    setTextFormat(Qt::PlainText);
    fText = VersionParts(version).join(QLatin1Char('.'));
    setText(fText);
}

QStringList TVersionLabel::VersionParts(const QString& version) {
    const QStringList unknown = {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")};
    const QStringList given = version.split(QLatin1Char('.'));
    // An empty text or more than four parts gives "x.x.x.x".
    if (version.isEmpty() || given.size() > 4) return unknown;
    QStringList parts;
    for (const QString& p : given) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v > 0xFFFF || p.isEmpty() || !p.at(0).isDigit()) return unknown;
        parts << QString::number(v);
    }
    while (parts.size() < 4) parts << QStringLiteral("0");
    return parts;
}

void TVersionLabel::paintEvent(QPaintEvent* event) {
    // The caption is the version text whatever was set meanwhile.
    if (text() != fText) setText(fText);
    QLabel::paintEvent(event);
}
