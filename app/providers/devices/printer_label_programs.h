#pragma once
#include "providers/devices/printer_test_provider.h"

// The printer service's label test pages and hardware maps made by the TSPL and ZPL
// builders, chosen by the slot's protocol.
PrinterTestProvider::LabelProgramBuilders labelProgramBuilders();

// Hands them to the printer service; the root calls this at start-up.
void installLabelProgramBuilders();
