#pragma once
// Whether this is a development build (diagnostic log on, dev-only panels reachable).

namespace ab::engine {

#ifndef ANNEBABA_DEV_BUILD
#define ANNEBABA_DEV_BUILD 0
#endif

constexpr bool IsDevelopmentBuild() {
    return ANNEBABA_DEV_BUILD != 0;
}

}  // namespace ab::engine
