#pragma once
// Every route of the domain (everything except login, heartbeat and logout).
#include "service/route_registry.hpp"

namespace ab::service {

// Registers the handlers and the login decorator that adds `feed` and `aR`.
void RegisterDomainRoutes(RouteRegistry& registry);

}  // namespace ab::service
