// The CSV file: RFC 4180 (comma, quotes doubled, CR LF), UTF-8, one header row of the grid's column
// titles. What a spreadsheet needs is changed on the way out and changed back on the way in:
//  - the meter's texts are bytes of its code page: written as UTF-8 through the code-page helper,
//    in the form that converts back to the very same bytes;
//  - a time stamp "hh:mm:ss(yyyy-mm-dd)" (with the regional time separator) becomes ISO 8601 local
//    time with its offset, "yyyy-mm-ddThh:mm:ss+hh:mm". At 25 characters no stored text can look
//    like one, so reading knows a converted stamp from a text of any other shape;
//  - in the three value columns the decimal separator and "." change places, so numbers read with
//    "." whatever the locale; the exchange is its own inverse, so any text comes back as it was;
//  - a null field is empty, an empty text is "" (quoted).
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>

#include "common/CodePage.h"
#include "common/NumberText.h"
#include "recording/LogFilesInternal.h"

namespace qm {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Value, SubValueA, SubValueB among kLogTextFields.
constexpr bool IsValueColumn(std::size_t k) { return k == 2 || k == 4 || k == 6; }
constexpr std::size_t kTimeColumn = 0;

bool Digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

struct TStamp {
  int Year, Month, Day, Hour, Minute, Second;
};

bool Valid(const TStamp& t) {
  return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && t.Hour <= 23 && t.Minute <= 59 && t.Second <= 60;
}

// "hh<sep>mm<sep>ss(yyyy-mm-dd)", as the recorder stamps a record.
std::optional<TStamp> ParseLogStamp(std::string_view s, std::string_view sep) {
  TStamp t{};
  const std::size_t m = 2 + sep.size(), sec = m + 2 + sep.size();
  if (sep.empty() || s.size() != sec + 14 || !Digits(s, 0, 2, t.Hour) || s.substr(2, sep.size()) != sep ||
      !Digits(s, m, 2, t.Minute) || s.substr(m + 2, sep.size()) != sep || !Digits(s, sec, 2, t.Second) ||
      s[sec + 2] != '(' || !Digits(s, sec + 3, 4, t.Year) || s[sec + 7] != '-' || !Digits(s, sec + 8, 2, t.Month) ||
      s[sec + 10] != '-' || !Digits(s, sec + 11, 2, t.Day) || s[sec + 13] != ')' || !Valid(t))
    return std::nullopt;
  return t;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The local time's offset from UTC in minutes, as the system's time zone rules give it.
std::optional<int> UtcOffsetMinutes(const TStamp& t) {
  std::tm local{};
  local.tm_year = t.Year - 1900;
  local.tm_mon = t.Month - 1;
  local.tm_mday = t.Day;
  local.tm_hour = t.Hour;
  local.tm_min = t.Minute;
  local.tm_sec = t.Second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  std::tm utc{};
#ifdef _WIN32
  if (gmtime_s(&utc, &when) != 0) return std::nullopt;
#else
  if (!gmtime_r(&when, &utc)) return std::nullopt;
#endif
  auto minutes = [](const std::tm& x) {
    return (DaysFromCivil(x.tm_year + 1900, x.tm_mon + 1, x.tm_mday) * 24 + x.tm_hour) * 60 + x.tm_min;
  };
  return static_cast<int>(minutes(local) - minutes(utc));
}

// The offset is looked up once per local hour: a long log has few of them.
class TOffsets {
 public:
  std::optional<int> Of(const TStamp& t) {
    auto key = std::make_tuple(t.Year, t.Month, t.Day, t.Hour);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (cache_.size() > 4096) cache_.clear();
    return cache_[key] = UtcOffsetMinutes(t);
  }

 private:
  std::map<std::tuple<int, int, int, int>, std::optional<int>> cache_;
};

std::string IsoStamp(const TStamp& t, int offset) {
  char text[40];
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second, sign, offset / 60, offset % 60);
  return text;
}

// "yyyy-mm-ddThh:mm:ss+hh:mm" back into the log's stamp with `sep`.
std::optional<std::string> FromIsoStamp(std::string_view s, std::string_view sep) {
  TStamp t{};
  int oh = 0, om = 0;
  if (s.size() != 25 || !Digits(s, 0, 4, t.Year) || s[4] != '-' || !Digits(s, 5, 2, t.Month) || s[7] != '-' ||
      !Digits(s, 8, 2, t.Day) || s[10] != 'T' || !Digits(s, 11, 2, t.Hour) || s[13] != ':' ||
      !Digits(s, 14, 2, t.Minute) || s[16] != ':' || !Digits(s, 17, 2, t.Second) || (s[19] != '+' && s[19] != '-') ||
      !Digits(s, 20, 2, oh) || s[22] != ':' || !Digits(s, 23, 2, om) || !Valid(t))
    return std::nullopt;
  char text[48];
  std::snprintf(text, sizeof text, "%02d%.*s%02d%.*s%02d(%04d-%02d-%02d)", t.Hour, static_cast<int>(sep.size()),
                sep.data(), t.Minute, static_cast<int>(sep.size()), sep.data(), t.Second, t.Year, t.Month, t.Day);
  return std::string(text);
}

// The decimal separator and "." change places (a separator of several characters is replaced
// one way only: there the exchange cannot be exact).
std::string SwapDecimal(std::string_view s, std::string_view sep) {
  std::string out;
  out.reserve(s.size());
  if (sep.size() == 1) {
    for (char c : s) out += c == sep[0] ? '.' : c == '.' ? sep[0] : c;
    return out;
  }
  for (std::size_t i = 0; i < s.size();) {
    if (!sep.empty() && s.substr(i, sep.size()) == sep) {
      out += '.';
      i += sep.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string SwapDecimalBack(std::string_view s, std::string_view sep) {
  if (sep.size() == 1) return SwapDecimal(s, sep);
  std::string out;
  for (char c : s) {
    if (c == '.')
      out += sep;
    else
      out += c;
  }
  return out;
}

void PutQuoted(logfiles::TOutput& out, std::string_view s) {
  const bool quote = s.empty() || s.find_first_of(",\"\r\n") != std::string_view::npos || s.front() == ' ' ||
                     s.back() == ' ';
  if (!quote) {
    out.Put(s);
    return;
  }
  out.Put('"');
  for (char c : s) {
    if (c == '"') out.Put('"');
    out.Put(c);
  }
  out.Put('"');
}

class TCsvWriter {
 public:
  explicit TCsvWriter(const TCsvConventions& c) : c_(c) {}

  void Header(logfiles::TOutput& out) {
    for (std::size_t i = 0; i < kLogFieldCount; ++i) {
      if (i > 0) out.Put(',');
      out.Put(kLogColumnTitles[i]);
    }
    out.Put(kLineEnd);
  }

  void Line(logfiles::TOutput& out, const LogRecord& r) {
    char number[16];
    auto [end, ec] = std::to_chars(number, number + sizeof number, r.ANo);
    out.Put(std::string_view(number, static_cast<std::size_t>(end - number)));
    for (std::size_t k = 0; k < kLogTextFieldCount; ++k) {
      out.Put(',');
      const LogText& text = r.*kLogTextFields[k];
      if (!text) continue;  // null: an empty field
      std::string bytes;
      if (k == kTimeColumn) {
        if (auto t = ParseLogStamp(*text, c_.TimeSeparator))
          if (auto offset = offsets_.Of(*t)) bytes = IsoStamp(*t, *offset);
      }
      if (bytes.empty()) bytes = IsValueColumn(k) ? SwapDecimal(*text, c_.DecimalSeparator) : std::string(*text);
      PutQuoted(out, MeterTextToUtf8Exact(bytes));
    }
    out.Put(kLineEnd);
  }

 private:
  const TCsvConventions& c_;
  TOffsets offsets_;
};

// One field as the reader found it.
struct TField {
  std::string text;
  bool quoted = false;
};

}  // namespace

std::string FormatIsoLocalTime(const TLocalTime& time) {
  const TStamp t{time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second};
  thread_local TOffsets offsets;  // the time zone rules are asked once an hour, not per reading
  if (auto offset = offsets.Of(t)) return IsoStamp(t, *offset);
  return IsoStamp(t, 0).substr(0, 19);
}

namespace logfiles {

void WriteCsvLog(const TReadingLog& log, TOutput& out, const std::function<void(std::size_t row)>& onRow,
                 const TCsvConventions& conventions) {
  TCsvWriter writer(conventions);
  writer.Header(out);
  for (std::size_t row = 0; row < log.Count(); ++row) {
    if (onRow && row % 65536 == 0) onRow(row);
    writer.Line(out, log.Record(row));
  }
}

TLogParseResult ReadCsvLog(TSource& source, TReadingLog& log, const TCsvConventions& c) {
  std::string bytes;
  char buffer[1 << 16];
  for (std::size_t n; (n = source.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  std::string_view s = bytes;
  if (s.empty()) return {"the file is empty"};
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);  // a spreadsheet's byte-order mark

  std::vector<TField> fields;
  std::size_t i = 0, row = 0;
  while (i < s.size()) {
    // One row: fields up to an unquoted line end.
    fields.clear();
    while (true) {
      TField f;
      if (i < s.size() && s[i] == '"') {
        f.quoted = true;
        ++i;
        while (true) {
          if (i >= s.size()) return {"row " + std::to_string(row + 1) + ": a quote is not closed"};
          if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
              f.text += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          f.text += s[i++];
        }
      }
      // Unquoted (or after the closing quote, taken as is): to the next comma or line end.
      while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') f.text += s[i++];
      fields.push_back(std::move(f));
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (i < s.size() && s[i] == '\r') ++i;
      if (i < s.size() && s[i] == '\n') ++i;
      break;
    }
    if (row++ == 0) continue;  // the header
    if (fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted) continue;  // an empty line
    if (fields.size() > kLogFieldCount) return {"row " + std::to_string(row) + ": more than nine fields"};
    auto no = TryReadInteger<std::int32_t>(fields[0].text);
    if (!no) return {"row " + std::to_string(row) + ": the record number is not an integer"};
    LogRecord r;
    r.ANo = *no;
    for (std::size_t k = 0; k + 1 < fields.size(); ++k) {
      const TField& f = fields[k + 1];
      if (f.text.empty() && !f.quoted) continue;  // null
      std::string text = Utf8ToMeterText(f.text);
      if (k == kTimeColumn) {
        if (auto stamp = FromIsoStamp(text, c.TimeSeparator)) text = *stamp;
      } else if (IsValueColumn(k)) {
        text = SwapDecimalBack(text, c.DecimalSeparator);
      }
      r.*kLogTextFields[k] = std::move(text);
    }
    log.Append(r);
  }
  return {};
}

}  // namespace logfiles

std::string FormatCsvLog(const TReadingLog& log, const TCsvConventions& conventions) {
  logfiles::TOutput out;
  logfiles::WriteCsvLog(log, out, {}, conventions);
  return out.Take();
}

std::string FormatCsvLogLine(const LogRecord& record, const TCsvConventions& conventions) {
  logfiles::TOutput out;
  TCsvWriter(conventions).Line(out, record);
  return out.Take();
}

TLogParseResult ParseCsvLog(std::string_view bytes, TReadingLog& log, const TCsvConventions& conventions) {
  logfiles::TViewSource source(bytes);
  return logfiles::ReadCsvLog(source, log, conventions);
}

}  // namespace qm
