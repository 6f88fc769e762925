#pragma once
// Fixed product identity carried inside the executable.

namespace murmelo::identity {

inline constexpr char kProductName[] = "Murmelo";
inline constexpr char kApplicationId[] = "local.murmelo";
// Origin of the page inside the host's web views.
inline constexpr char kAppScheme[] = "murmelo";
inline constexpr char kAppHost[] = "app";

}  // namespace murmelo::identity
