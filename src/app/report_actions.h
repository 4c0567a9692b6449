#pragma once
// The window's service report and its comparison with a parameter file (file menu). Both
// read the device afresh; the work is done by the report library and the compare dialog.

#include <QImage>
#include <QString>

class TMainForm;
class TDlgCompare;

// "Bericht erstellen…": save dialog, the technician's note, the device read, the PDF
// written, then the question whether to open it. referenceFile: the differences to this
// parameter file are part of the report (empty: none).
void AcReportExecute(TMainForm& form, const QString& referenceFile = QString());

// "Mit Datei vergleichen…": open dialog, the device read, and the compare dialog shown
// (not modal; it deletes itself when closed). Returns the dialog, null when nothing is shown.
TDlgCompare* AcCompareFileExecute(TMainForm& form);

// The live chart of the family's operating page with its markers, when a measurement put
// values into it; a null image otherwise.
QImage LiveChartPicture(TMainForm& form);
