#pragma once

class QWidget;

// Closes (without a result) every dialog opened from inside `page`, and the dialogs opened
// from those: a page that goes takes its dialogs along.
void closeDialogsOpenedFrom(QWidget* page);
