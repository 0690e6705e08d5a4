/*
 * Builds the one-line JSON texts for readings and events. FormatReadingJson reads what the
 * session's protocol decoded last, along with its annunciators and, for live readings, the
 * comparator's caption. Each meter text goes through Field, which converts it to UTF-8 and quotes
 * it with JsonString. The number is parsed from the value text with the session's decimal
 * separator and written back with to_chars, so it always uses ".".
 */
#include "app/ReadingJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/ReadingText.h"
#include "common/CodePage.h"
#include "common/NumberText.h"
#include "recording/LogFiles.h"

namespace qm {

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// The leading comma means a Field can never be the first member; FormatReadingJson writes "type"
// first.
void Field(std::string& out, const char* name, std::string_view meterBytes) {
  out += ",\"";
  out += name;
  out += "\":";
  out += JsonString(MeterTextToUtf8(meterBytes));
}

}  // namespace

std::string IsoLocalTimeNow() { return FormatIsoLocalTime(SystemLocalTime()); }

std::string FormatReadingJson(TMeterSession& session, TMeterSession::TReadingKind kind, const std::string& time) {
  const bool live = kind == TMeterSession::TReadingKind::Live;
  const TMeterProtocol& p = session.Protocol();
  const MeterReading& r = p.Reading();
  std::string out = "{\"type\":\"reading\",\"kind\":";
  out += live ? "\"live\"" : "\"memory\"";
  out += ",\"time\":" + JsonString(time);
  out += ",\"function\":" + JsonString(FunModeLogName(r.FunMode));
  Field(out, "aux", r.AuxValue);
  Field(out, "value", r.Value);
  Field(out, "unit", r.Unit);
  Field(out, "sub1", r.SubValue1);
  Field(out, "sub1_unit", r.SubUnit1);
  Field(out, "sub2", r.SubValue2);
  Field(out, "sub2_unit", r.SubUnit2);
  out += ",\"numeric\":";
  // NumericValue is 0 for a text that is no number (OL): only a text that reads as one gives one.
  const std::optional<double> number = live ? TryReadNumber(r.Value, session.DecimalSeparator()) : std::nullopt;
  // JSON has no infinity or NaN, so a non-finite parse becomes null like a failed one. to_chars
  // writes the shortest text that reads back to the same double, so 1.234 stays "1.234".
  if (number && std::isfinite(*number)) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, *number);
    out.append(text, static_cast<std::size_t>(end - text));
  } else {
    out += "null";
  }
  out += ",\"annunciators\":[";
  bool first = true;
  // Only the annunciators that are set are listed, in enum order; none set gives [].
  for (int i = 0; i < kAnnunciatorCount; ++i) {
    const auto flag = static_cast<TAnnunciator>(i);
    if (!p.Annunciator(flag)) continue;
    if (!first) out += ',';
    first = false;
    out += JsonString(AnnunciatorName(flag));
  }
  out += ']';
  if (live) out += ",\"verdict\":" + JsonString(session.Comparator().Caption());
  out += '}';
  return out;
}

// An empty text leaves the "text" member out entirely rather than writing "".
std::string FormatEventJson(std::string_view event, const std::string& time, std::string_view text) {
  std::string out = "{\"type\":\"event\",\"time\":" + JsonString(time) + ",\"event\":" + JsonString(event);
  if (!text.empty()) out += ",\"text\":" + JsonString(text);
  out += '}';
  return out;
}

}  // namespace qm
