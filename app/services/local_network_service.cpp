/*
 * Keeps the one instance in a function-local shared pointer. instance() builds a default on first
 * use, and setInstance swaps it, with null letting the next call build a new one.
 */
#include "local_network_service.h"

namespace {
std::shared_ptr<LocalNetworkService>& current() {
    static std::shared_ptr<LocalNetworkService> s;
    return s;
}
}  // namespace

LocalNetworkService& LocalNetworkService::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<LocalNetworkService>();
    return *s;
}

void LocalNetworkService::setInstance(std::shared_ptr<LocalNetworkService> service) { current() = std::move(service); }

void LocalNetworkService::stopServer() { serverRunning_ = false; }
