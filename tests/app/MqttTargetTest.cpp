// The mqtt:// address of --mqtt and of the window's MQTT dialog.
#include "app/mqtt/MqttTarget.h"

#include <gtest/gtest.h>

namespace qm::mqtt {
namespace {

// One parse case: a null host means ParseUrl must fail and set a non-empty error; otherwise every
// field must match.
struct UrlCase {
  const char* url;
  const char* host;  // null: rejected
  int port;
  const char* user;
  const char* password;
  const char* prefix;
};

class MqttUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(MqttUrlTest, ParsesOrRejects) {
  const UrlCase& c = GetParam();
  std::string error;
  auto t = ParseUrl(c.url, error);
  if (!c.host) {
    EXPECT_FALSE(t) << c.url;
    EXPECT_FALSE(error.empty());
    return;
  }
  ASSERT_TRUE(t) << c.url << ": " << error;
  EXPECT_EQ(t->Host, c.host);
  EXPECT_EQ(t->Port, c.port);
  EXPECT_EQ(t->User, c.user);
  EXPECT_EQ(t->Password, c.password);
  EXPECT_EQ(t->Prefix, c.prefix);
}

// Accepted cases: port 1883 when none is given, a trailing slash dropped from the prefix, user and
// password split at the first colon with %40 decoded to @, and brackets stripped from an IPv6
// host. Rejected cases: another scheme, a missing or empty prefix, an empty host, a port of 0,
// 65536 or nothing, a '#' in the prefix, a broken percent escape and an unclosed bracket.
INSTANTIATE_TEST_SUITE_P(
    Urls, MqttUrlTest,
    ::testing::Values(UrlCase{"mqtt://broker/meter", "broker", 1883, "", "", "meter"},
                      UrlCase{"mqtt://pi:1884/home/clamp/", "pi", 1884, "", "", "home/clamp"},
                      UrlCase{"mqtt://ann@h/x", "h", 1883, "ann", "", "x"},
                      UrlCase{"mqtt://ann:p%40ss:w@h:9/x", "h", 9, "ann", "p@ss:w", "x"},
                      UrlCase{"mqtt://[::1]:1885/x", "::1", 1885, "", "", "x"},
                      UrlCase{"http://h/x", nullptr, 0, "", "", ""}, UrlCase{"mqtt://h", nullptr, 0, "", "", ""},
                      UrlCase{"mqtt://h/", nullptr, 0, "", "", ""}, UrlCase{"mqtt:///x", nullptr, 0, "", "", ""},
                      UrlCase{"mqtt://h:0/x", nullptr, 0, "", "", ""}, UrlCase{"mqtt://h:65536/x", nullptr, 0, "", "", ""},
                      UrlCase{"mqtt://h:/x", nullptr, 0, "", "", ""}, UrlCase{"mqtt://h/a/#", nullptr, 0, "", "", ""},
                      UrlCase{"mqtt://u:%4@h/x", nullptr, 0, "", "", ""}, UrlCase{"mqtt://[::1/x", nullptr, 0, "", "", ""}));

}  // namespace
}  // namespace qm::mqtt
