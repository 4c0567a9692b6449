#pragma once
// The program's version at the right edge of the top panel: major.minor.release.build from
// the build, "x" for each part that cannot be read.

#include <QLabel>
#include <QStringList>

class TVersionLabel : public QLabel {
    Q_OBJECT
public:
    // version: the program's version text (the build's by default).
    explicit TVersionLabel(QWidget* parent = nullptr, const QString& version = QStringLiteral(TESSARO_VERSION));

    // The four parts of a version text; all "x" unless it is one to four numbers 0..65535
    // separated by dots (missing trailing parts read 0, as in a file version).
    static QStringList VersionParts(const QString& version);
    QString VersionText() const { return fText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fText;
};
