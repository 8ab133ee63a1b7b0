#include "providers/devices/scale_test_provider.h"

ScaleTestProvider& ScaleTestProvider::instance() {
    static ScaleTestProvider* provider = new ScaleTestProvider();  // lives as long as the process
    return *provider;
}
