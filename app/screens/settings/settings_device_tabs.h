#pragma once
#include <QString>

class QWidget;

// The device pages the settings screen hosts ("RECEIPT PRINTER", "LABEL PRINTER", "SCALE",
// "HARDWARE MAP"); a page not built yet shows that it is not available.
QWidget* createSettingsDeviceTab(const QString& label, QWidget* parent = nullptr);
bool isSettingsDeviceTab(const QString& label);
