#pragma once
// The service report as a PDF: A4, fonts embedded, page numbers, in the content's language.

#include "report/report_content.h"

#include <QString>

// Writes the report to fileName. The file is replaced only when the whole report was
// written; false with a one-line reason otherwise.
bool WriteServiceReport(const QString& fileName, const TReportContent& content, QString* error);
