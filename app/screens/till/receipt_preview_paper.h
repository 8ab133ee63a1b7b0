#pragma once
#include <QColor>

class QPushButton;
class QWidget;
struct PrintPreview;

// The receipt as it will print: white paper with dark ink in every theme, and the two buttons
// under it. The caller wires the buttons and shows the sheet.
struct ReceiptPreviewPaper {
    QWidget* sheet = nullptr;
    QPushButton* close = nullptr;
    QPushButton* print = nullptr;
};

ReceiptPreviewPaper buildReceiptPreviewPaper(const PrintPreview& preview);
// The paper's own colour, for the dialog card it sits on.
QColor receiptPaperColour();
