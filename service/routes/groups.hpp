#pragma once
// The route groups, one per subsystem of the app.
#include "service/route_registry.hpp"

namespace ab::service::routes {

void RegisterAccountRoutes(RouteRegistry& registry);       // linked sign-in methods
void RegisterKidRoutes(RouteRegistry& registry);           // kid list, devices, limits, status
void RegisterConnectionRoutes(RouteRegistry& registry);    // connection wizard, same device
void RegisterDashboardRoutes(RouteRegistry& registry);     // favourites, skills, history
void RegisterActivityRoutes(RouteRegistry& registry);      // feed, detail, video
void RegisterNotificationRoutes(RouteRegistry& registry);  // push token, feed, count
void RegisterShellRoutes(RouteRegistry& registry);         // feedback, rating, diagnostics

}  // namespace ab::service::routes
