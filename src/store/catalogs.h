#pragma once
// The two numbered text catalogues: error texts (shown by ReportError) and the message
// texts composed at run time (progress, questions, status texts, captions).
// Both start in German; SetLanguage(1) German, SetLanguage(2) English, anything else
// changes nothing.

#include <QString>
#include <QStringList>

class TDlgErrors {
public:
    static constexpr int Count = 45;  // codes 0..44
    TDlgErrors();
    void SetLanguage(int language);
    // The text of a code, or an empty text for a code outside the catalogue.
    QString Item(int code) const;

private:
    QStringList fItems;
};

class TDlgTranslation {
public:
    static constexpr int Count = 32;  // entries 0..31
    TDlgTranslation();
    void SetLanguage(int language);
    QString CatalogText(int index) const;

private:
    QStringList fItems;
};
