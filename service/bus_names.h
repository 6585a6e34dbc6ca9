// The service's names on the system bus.
#pragma once

namespace fpservice {

inline constexpr const char *kBusName = "org.quorin.nelvar.service";
inline constexpr const char *kObjectPath = "/org/quorin/nelvar";
inline constexpr const char *kInterfaceName = "org.quorin.nelvar.fpservice";
// The module's product name, as both of the service's bus fronts report it.
inline constexpr const char *kDeviceName = "QV-K500";

}  // namespace fpservice
