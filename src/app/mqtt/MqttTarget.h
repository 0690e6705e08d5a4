// Where readings are published: an mqtt:// address, parsed without the client library so that
// every build (those without MQTT too) tells a bad address from a missing feature.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::mqtt {

struct TTarget {
  std::string Host;
  std::uint16_t Port = 1883;
  std::string User{};      // empty: no user name
  std::string Password{};  // only with a user
  std::string Prefix;    // the topic prefix: readings go to <Prefix>/reading, the link state to <Prefix>/status
};

// mqtt://[user[:password]@]host[:port]/topic-prefix. User and password may hold %XX escapes;
// an IPv6 host goes in brackets. nullopt, with the reason in `error`, for anything else.
std::optional<TTarget> ParseUrl(std::string_view url, std::string& error);

// What the link state topic carries.
inline constexpr std::string_view kConnected = "connected";
inline constexpr std::string_view kDisconnected = "disconnected";
inline constexpr std::string_view kOffline = "offline";  // the last will: the program is gone

}  // namespace qm::mqtt
