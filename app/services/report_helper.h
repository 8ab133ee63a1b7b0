#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// The end of every CSV export: the composed text goes into a file of its own in the
// program's temporary folder, which is then offered through the share sheet.
class ReportHelper {
public:
    // Writes csvText unchanged (UTF-8, no byte-order mark) to "<reportName>_<epoch ms>.csv" and
    // shares it with the text "<reportName> Export". The file stays in the folder afterwards.
    static QCoro::Task<> shareCSV(QString csvText, QString reportName);

private:
    static QString writeCSV(const QString& csvText, const QString& reportName);
};
