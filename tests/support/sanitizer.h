#pragma once

namespace ctecka::testing {

// Whether this build runs under AddressSanitizer, which reserves terabytes of address space for
// its shadow memory: a test of an address-space limit cannot run there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace ctecka::testing
