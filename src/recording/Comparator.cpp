/*
 * Formats readings and checks limit texts for the pass/fail comparator. CheckLimits formats a
 * value with FormatGeneral, reads that text back and judges the result, so the verdict matches the
 * shown digits. The limits are read from their texts again on every judgement. Limit edits pass
 * through CheckLimitText, and a change of the stored text clears the counts. TFailAlarm separately
 * keeps the last verdict and calls its sink when a Pass turns to Fail.
 */
#include "recording/Comparator.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/NumberText.h"

namespace qm {

namespace {
constexpr int kSignificantDigits = 15;
constexpr int kSmallestFixedExponent = -5;  // 0.00001
constexpr int kLargestFixedExponent = 13;   // 14 digits before the point

}  // namespace

std::string FormatGeneral(double v, std::string_view decimalSeparator) {
  if (v == 0 || !std::isfinite(v)) return "0";
  // "-d.dddddddddddddde±x": the value rounded to 15 significant digits.
  char buf[40];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  const bool negative = text.front() == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  // Trailing zeros go, so 1.5 leaves "15"; v is not zero here, so some digit is not '0'.
  digits.erase(digits.find_last_not_of('0') + 1);
  // to_chars writes no terminator: read the exponent within the text ("+" is not from_chars').
  std::string_view expText = text.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  int exponent = 0;
  // from_chars reads a leading '-' itself, so only '+' needed removing.
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  std::string out = negative ? "-" : "";
  // Example: 1e20 gives "1E20", and 1.5e-6 with "," gives "1,5E-6".
  if (exponent < kSmallestFixedExponent || exponent > kLargestFixedExponent) {
    out += digits.front();
    if (digits.size() > 1) out.append(decimalSeparator).append(digits, 1);
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    // Example: exponent -3 with digits "125" puts two zeros after the point: "0.00125".
    out.append("0")
        .append(decimalSeparator)
        .append(static_cast<std::size_t>(-exponent - 1), '0')
        .append(digits);
  } else {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    // Example: exponent 2 gives three whole digits, so "15" becomes "150" and "12345" becomes
    // "123.45".
    if (digits.size() <= whole) {
      out.append(digits).append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole).append(decimalSeparator).append(digits, whole);
    }
  }
  return out;
}

bool LimitEditAcceptsKey(char key, std::string_view decimalSeparator) {
  // Only the separator's first character is let through, so a longer separator cannot be typed
  // whole.
  return (key >= '0' && key <= '9') || key == '+' || key == '-' || key == '\b' ||
         (!decimalSeparator.empty() && key == decimalSeparator.front());
}

std::optional<TEditCorrection> CheckLimitText(std::string_view text, std::string_view decimalSeparator) {
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed == "+" || trimmed == "-") return std::nullopt;
  // Any text TryReadNumber accepts stands unchanged.
  if (TryReadNumber(text, decimalSeparator)) return std::nullopt;
  // The "0" is selected from 0 for one character, so the next key replaces it.
  return TEditCorrection{"0", 0, 1};
}

TLimitComparator::TLimitComparator(std::string decimalSeparator) : separator_(std::move(decimalSeparator)) {}

void TLimitComparator::CheckLimits(double v) {
  curValueText_ = FormatGeneral(v, separator_);
  // Judged as shown: the value read back from its text, rounded to what the user sees.
  const double cur = ReadNumberOrZero(curValueText_, separator_);
  const bool pass = Judge(cur);
  // Adds one to whichever counter matches the verdict.
  ++(pass ? passCount_ : failCount_);
  caption_ = pass ? "Pass" : "Fail";
  colour_ = pass ? kPassColour : kFailColour;
  OnChange.Raise();
}

bool TLimitComparator::Judge(double v) const {
  return v <= ReadNumberOrZero(highText_, separator_) && v >= ReadNumberOrZero(lowText_, separator_);
}

std::optional<TEditCorrection> TLimitComparator::SetLimitText(std::string& limit, std::string_view text) {
  auto correction = CheckLimitText(text, separator_);
  std::string now = correction ? correction->Text : std::string(text);
  // The counts clear only when the stored text really differs, which includes a correction to "0".
  if (now != limit) passCount_ = failCount_ = 0;  // the counts are since the limits last changed
  limit = std::move(now);
  return correction;
}

void TFailAlarm::Judged(bool pass, std::string_view valueText) {
  // Only a turn from Pass to Fail counts; repeated Fails raise nothing more.
  const bool turnedToFail = lastPass_ && !pass;
  lastPass_ = pass;
  // lastPass_ is already updated, so judgements made while the alarm is off still set the last
  // verdict.
  if (!turnedToFail || !enabled_) return;
  ++raised_;
  if (sink_) sink_->Alarm("Fail: the measured value " + std::string(valueText) + " is outside the limits.");
}

std::optional<TEditCorrection> TLimitComparator::SetHighText(std::string_view text) {
  return SetLimitText(highText_, text);
}

std::optional<TEditCorrection> TLimitComparator::SetLowText(std::string_view text) {
  return SetLimitText(lowText_, text);
}

}  // namespace qm
