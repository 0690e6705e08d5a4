// One reading or event as one line of JSON (no line end): what `monitor --json` prints and what
// the MQTT publisher sends. Texts are converted to UTF-8 through the code-page helper; numbers use
// "." whatever the locale; the time is ISO 8601 local time with its offset from UTC.
//
//   {"type":"reading","kind":"live","time":"2026-12-13T05:03:04+01:00","function":"PWRP",
//    "aux":"","value":"1.234","unit":"kW","sub1":"230.1","sub1_unit":"V","sub2":"5.36",
//    "sub2_unit":"A","numeric":1.234,"annunciators":["HOLD"],"verdict":"Pass"}
//   {"type":"event","time":"...","event":"connected"}
#pragma once

#include <string>
#include <string_view>

#include "app/MeterSession.h"

namespace qm {

// The reading the session decoded last. `numeric` is null for memory records (the meter sends no
// number with them) and for texts that are no number; `verdict` ("Pass"/"Fail") is there for live
// readings only.
std::string FormatReadingJson(TMeterSession& session, TMeterSession::TReadingKind kind, const std::string& time);
// An event: "connected", "disconnected", "link lost", "download complete", with an optional text.
std::string FormatEventJson(std::string_view event, const std::string& time, std::string_view text = {});
// A JSON string literal of `utf8`, quotes included.
std::string JsonString(std::string_view utf8);
// Now, as ISO 8601 local time with its offset ("2026-12-13T05:03:04+01:00").
std::string IsoLocalTimeNow();

}  // namespace qm
