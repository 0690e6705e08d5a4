/*
 * Converts meter text between the meter's 8-bit code page and UTF-8. On Windows it goes through
 * the ANSI code page with the Win32 conversion calls; elsewhere it uses per-thread iconv
 * converters for CP936. Reading turns bytes into UTF-8 and keeps any byte that forms no character
 * as its Latin-1 character. Writing goes back character by character, and the private-use range
 * U+F780..U+F7FF carries raw bytes. MeterTextToUtf8Exact chains the two conversions, checks the
 * round trip, and falls back to the private-use form when the bytes would not come back the same.
 */
#include "common/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace qm {

namespace {

// Encodes a byte as the two-byte UTF-8 of the Latin-1 character with the same value: 0xE9 gives
// 0xC3 0xA9. Callers pass only bytes from 0x80 up.
void AppendLatin1(std::string& out, unsigned char byte) {
  out += static_cast<char>(0xC0 | (byte >> 6));
  out += static_cast<char>(0x80 | (byte & 0x3F));
}

constexpr char32_t kRawByteBase = 0xF700;  // U+F780..U+F7FF: the bytes 0x80..0xFF

// Plain UTF-8 encoding by range: one byte below 0x80, two below 0x800, three below 0x10000, and
// four above that. For example, U+F780 becomes EF 9E 80.
void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of `s` from `i` on (advanced past it); a byte that starts no valid UTF-8
// sequence reads as its Latin-1 character.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte picks the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx four. A
  // continuation byte, or any byte from 0xF8 up, gives 0 and is read as one Latin-1 byte.
  const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text also falls back to a single byte, so i always
  // advances by at least one.
  if (length <= 1 || i + static_cast<std::size_t>(length) > s.size()) {
    ++i;
    return b;
  }
  // 0x7F >> length keeps the lead byte's payload bits: the mask is 0x1F for a length of 2, 0x0F
  // for 3 and 0x07 for 4.
  char32_t c = b & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    // A missing continuation byte gives up only the lead byte. The bytes after it are read again,
    // starting from i + 1.
    if ((t & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    c = (c << 6) | (t & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return c;
}

#ifdef _WIN32

void AppendUtf8(std::string& out, const wchar_t* wide, int count) {
  // The first call measures the UTF-8 size and the second writes straight into the grown string.
  // When the measurement fails, nothing is appended.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide, count, out.data() + at, size, nullptr, nullptr);
}

// Windows shows 8-bit texts through the ANSI code page, so the program does too. One character
// (one byte, or a lead and a trail byte) at a time, so a byte that starts no valid character
// costs only itself.
void ConvertAnsi(std::string_view bytes, std::string& out) {
  const UINT codePage = GetACP();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A lead byte is paired with its trail byte only when a trail byte exists. A lead byte at the
    // very end of the text is tried alone.
    const int length = IsDBCSLeadByteEx(codePage, byte) && i + 1 < bytes.size() ? 2 : 1;
    wchar_t wide[2];
    const int count =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + i, length, wide, 2);
    // When the conversion fails, only the first byte is kept as Latin-1. A trail byte after it is
    // tried again as the start of the next character.
    if (count > 0) {
      AppendUtf8(out, wide, count);
      i += static_cast<std::size_t>(length);
    } else {
      AppendLatin1(out, byte);
      ++i;
    }
  }
}

// One character into the ANSI code page's bytes; false when the code page lacks it.
bool EncodeAnsi(char32_t c, std::string& out) {
  const UINT codePage = GetACP();
  std::string utf8;
  AppendCodePoint(utf8, c);
  // Under a UTF-8 ANSI code page, the character's UTF-8 already is its bytes.
  if (codePage == CP_UTF8) {
    out += utf8;
    return true;
  }
  wchar_t wide[2];
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide, 2);
  if (count <= 0) return false;
  char bytes[8];
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS and the usedDefault check turn a character the code page lacks into
  // false, instead of a look-alike or the default character, so Utf8ToMeterText can fall back.
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, count, bytes, sizeof bytes, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<std::size_t>(n));
  return true;
}

#else

// One character into code page 936; false when it lacks it. One converter per thread.
bool EncodeCp936(char32_t c, std::string& out) {
  struct TEncoder {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    ~TEncoder() {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  // The converter opens on the first call in each thread. When iconv_open failed, every call
  // returns false and the caller falls back.
  thread_local TEncoder encoder;
  if (encoder.cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string utf8;
  AppendCodePoint(utf8, c);
  char bytes[8];
  char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  char* o = bytes;
  std::size_t outLeft = sizeof bytes;
  // Resetting the shift state before each character makes each conversion independent of the one
  // before it.
  iconv(encoder.cd, nullptr, nullptr, nullptr, nullptr);
  // Leftover input counts as failure, and nothing is appended before the check, so a character is
  // written whole or not at all.
  if (iconv(encoder.cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  out.append(bytes, static_cast<std::size_t>(o - bytes));
  return true;
}

// One converter per thread, opened on first use: iconv handles keep state and are not shared.
class TConverter {
 public:
  TConverter() : cd_(iconv_open("UTF-8", "CP936")) {}
  ~TConverter() {
    if (Valid()) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  void Convert(std::string_view bytes, std::string& out) {
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // The reset clears state left by an earlier call, including one that stopped in the middle of
    // a character.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char buffer[256];
      char* o = buffer;
      std::size_t outLeft = sizeof buffer;
      // Whatever iconv produced is appended before the result is examined, so E2BIG only loops for
      // a fresh 256-byte buffer.
      std::size_t rc = iconv(cd_, &in, &inLeft, &o, &outLeft);
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a lead byte at the end): keep the byte as Latin-1 and go on after it.
      AppendLatin1(out, static_cast<unsigned char>(*in));
      ++in;
      --inLeft;
      // The reset drops any partial state from the bad sequence before conversion resumes at the
      // next byte.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

#endif

}  // namespace

namespace {
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

// Each character is handled in turn: ASCII as it is, U+F780..U+F7FF back to their raw byte (U+F7A1
// gives 0xA1), then the code page, and last the same-valued byte or '?'.
std::string Utf8ToMeterText(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF) {
      out += static_cast<char>(c - kRawByteBase);
#ifdef _WIN32
    } else if (EncodeAnsi(c, out)) {
#else
    } else if (EncodeCp936(c, out)) {
#endif
    } else {
      // A character up to U+00FF becomes the byte with the same value; anything higher becomes
      // '?'.
      out += c <= 0xFF ? static_cast<char>(c) : '?';
    }
  }
  return out;
}

std::string MeterTextToUtf8Exact(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  // The round trip decides: when converting back gives exactly the same bytes, the readable
  // conversion is kept.
  std::string utf8 = MeterTextToUtf8(bytes);
  if (Utf8ToMeterText(utf8) == bytes) return utf8;
  utf8.clear();
  // Otherwise every byte from 0x80 up becomes its private-use character, which Utf8ToMeterText
  // maps straight back, so this form always round-trips.
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      utf8 += ch;
    else
      AppendCodePoint(utf8, kRawByteBase + b);
  }
  return utf8;
}

std::string MeterTextToUtf8(std::string_view bytes) {
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
#ifdef _WIN32
  ConvertAnsi(bytes, out);
#else
  // There is one converter per thread, since an iconv handle carries state. When CP936 cannot be
  // opened, every high byte falls back to Latin-1.
  thread_local TConverter converter;
  if (converter.Valid()) {
    converter.Convert(bytes, out);
  } else {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      if (b < 0x80)
        out += c;
      else
        AppendLatin1(out, b);
    }
  }
#endif
  return out;
}

}  // namespace qm
