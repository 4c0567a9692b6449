#pragma once
// The program's read-only files (help files, pictures): beside the program first, as in a
// build folder or a copied program folder, then in the installed data folder.

#include <QString>
#include <QStringList>

// The folders searched, in order, each with a trailing "/": the program folder, the data
// folder relative to it (<prefix>/bin -> <prefix>/share/tessaro-one, so a DESTDIR or a moved
// tree works), and the data folder the build was configured for.
QStringList DataFolders(const QString& programFolder);

// The first existing regular file of that name in DataFolders; empty when there is none.
QString FindDataFile(const QString& name, const QString& programFolder);
