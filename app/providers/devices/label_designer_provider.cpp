#include "providers/devices/label_designer_provider.h"

LabelDesignerProvider& LabelDesignerProvider::instance() {
    static LabelDesignerProvider* provider = new LabelDesignerProvider();  // lives as long as the process
    return *provider;
}
