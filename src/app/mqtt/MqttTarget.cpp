#include "app/mqtt/MqttTarget.h"

#include <charconv>

namespace qm::mqtt {

namespace {

// Decodes %XX escapes and returns nullopt when a % is not followed by exactly two hex digits. For
// example "a%41b" gives "aAb", while "a%4" and "%zz" both fail.
std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    unsigned value = 0;
    // Two characters must follow the %. With "%4" at the end of the text, i + 2 equals the size,
    // so the text is rejected.
    if (i + 2 >= s.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16);
    // The end check rejects a single hex digit followed by something else, such as "%4g", because
    // from_chars then stops after one character.
    if (ec != std::errc{} || end != s.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<TTarget> ParseUrl(std::string_view url, std::string& error) {
  constexpr std::string_view kScheme = "mqtt://";
  if (!url.starts_with(kScheme)) {
    error = "the address must start with mqtt://";
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos || slash + 1 >= url.size()) {
    error = "the address needs a topic prefix: mqtt://host/prefix";
    return std::nullopt;
  }
  TTarget t;
  t.Prefix = std::string(url.substr(slash + 1));
  while (!t.Prefix.empty() && t.Prefix.back() == '/') t.Prefix.pop_back();
  // + and # are the MQTT wildcards, and a topic that is published to may not contain them.
  if (t.Prefix.empty() || t.Prefix.find_first_of("+#") != std::string::npos) {
    error = "the topic prefix must be a topic name without + or #";
    return std::nullopt;
  }
  std::string_view authority = url.substr(0, slash);
  // The last @ splits off the credentials, so an unescaped @ inside a password still parses:
  // "u:p@ss@host" gives user u and password p@ss.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view user = authority.substr(0, at);
    std::string_view password;
    if (const std::size_t colon = user.find(':'); colon != std::string_view::npos) {
      password = user.substr(colon + 1);
      user = user.substr(0, colon);
    }
    auto u = Unescape(user), p = Unescape(password);
    // An empty user name is rejected, but an empty password is allowed, so "u@host" and "u:@host"
    // both leave Password empty.
    if (!u || !p || u->empty()) {
      error = "a bad user name or password in the address";
      return std::nullopt;
    }
    t.User = *u;
    t.Password = *p;
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  // A bracketed host keeps its colons, so "[::1]:1884" gives host ::1 and port 1884. Anything
  // after ] other than :port is rejected, and "[]" fails the empty-host check.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "an IPv6 host must be closed with ]";
      return std::nullopt;
    }
    t.Host = std::string(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) {
      error = "a bad host in the address";
      return std::nullopt;
    }
    if (!rest.empty()) port = rest.substr(1);
  } else {
    // Without brackets the first colon starts the port. When there is no colon, substr(0, npos)
    // takes the whole authority as the host.
    const std::size_t colon = authority.find(':');
    t.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (t.Host.empty()) {
    error = "the address needs a host";
    return std::nullopt;
  }
  // A trailing colon with no digits ("host:" or "[::1]:") is an error here rather than a fall back
  // to 1883. An address with no colon at all keeps the default 1883.
  if (!port.empty() || authority.ends_with(':')) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Together with the end check, from_chars rejects "80x" and "-1". 0 and values above 65535 are
    // refused before the narrowing cast.
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) {
      error = "the port must be a number from 1 to 65535";
      return std::nullopt;
    }
    t.Port = static_cast<std::uint16_t>(value);
  }
  return t;
}

}  // namespace qm::mqtt
