// The markup primitives, blank space and the date and time fields (see markup.h).
// Every write goes through the staging string and the output text writer in the export's
// output kind; the caller's status word stops all writing once it holds an error.
#include "markup.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "output_text.h"

namespace pc {

namespace {

// The common case of stage(): a format whose only conversions are %s (and %%) with texts
// given, filled in without snprintf, which costs a formatting pass or two per tag. False
// (the staging string untouched) for any other conversion.
bool stage_texts(std::string& out, const char* format, std::initializer_list<const char*> texts) {
  // Any null text refuses the fast path, so the call falls back to snprintf with the staging
  // string left as it was.
  for (const char* t : texts)
    if (t == nullptr) return false;
  // The first pass only checks the format: it counts the %s conversions against the texts given,
  // before the staging string is touched.
  size_t used = 0;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') continue;
    // "%%" is skipped as a unit, so its second '%' is never read as the start of a conversion.
    if (f[1] == '%') {
      ++f;
    } else if (f[1] == 's' && used < texts.size()) {
      ++used;
      ++f;
    } else {
      return false;
    }
  }
  // Fewer %s conversions than texts also falls back, so the copy below uses every text exactly
  // once.
  if (used != texts.size()) return false;
  // The first pass has proved every '%' is followed by '%' or 's'. For example, format "<%s\"%s\""
  // with texts "A" and "b" stages <A"b".
  out.clear();
  const char* const* next = texts.begin();
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      out.push_back(*f);
    } else if (*++f == '%') {
      out.push_back('%');
    } else {
      out.append(*next++);
    }
  }
  return true;
}

// Formats into the staging string, which grows to the formatted length.
template <class... A>
void stage(WriterState& s, const char* format, A... args) {
  // The fold is true only when every argument is a text; numbers and characters always go through
  // snprintf.
  if constexpr ((std::is_same_v<A, const char*> && ...)) {
    if (stage_texts(s.staging, format, {args...})) return;
  }
  // Sizing pass: snprintf with a null buffer returns the length it would write. A negative
  // (encoding error) result stages an empty string.
  int n = std::snprintf(nullptr, 0, format, args...);
  if (n < 0) n = 0;
  // The extra byte holds the terminator that snprintf writes; the resize then drops it, so size()
  // is the text length.
  s.staging.assign(size_t(n) + 1, '\0');
  std::snprintf(s.staging.data(), s.staging.size(), format, args...);
  s.staging.resize(size_t(n));
}

void write_staging(uint32_t& status, WriterState& s) {
  // The column count advances before the write, whether or not the write fails; an empty staging
  // string adds nothing and writes nothing.
  s.lineLength = uint16_t(s.lineLength + s.staging.size());
  if (s.staging.empty()) return;
  // A failed write sets kStatusWriteFailed, and that non-zero status stops every later primitive.
  if (write_counted(s.output, s.staging.data(), uint32_t(s.staging.size()), kKind8, s.outputKind, nullptr) != KVX_OK)
    status = kStatusWriteFailed;
}

// Steps 1-3 of every tag primitive: 1 to write, 0 refused, -1 allowed but an error is held.
int gate(unsigned index, const uint32_t& status, const WriterState& s) {
  // A refused entry or suppressed output gives 0 whatever the status. Only an allowed entry with
  // an error held gives -1, which the callers turn into 1 with nothing written.
  if (!TagAllowed(index, s.flavour) || s.suppressOutput) return 0;
  return status != 0 ? -1 : 1;
}

const char* entry_text(bool open, unsigned index) {
  return open ? kTagTable[index].first : kTagTable[index].closing;
}

// A lineUnit of 0 falls back to the default, so the divisions by the unit in EmitSpace and
// FlushPendingLines never divide by zero.
uint32_t line_unit(const WriterState& s) { return s.lineUnit == 0 ? kDefaultLineUnit : s.lineUnit; }

// Most non-breaking spaces one horizontal space writes.
constexpr uint32_t kMaxNbsp = 400;

// Success needs a reader that answers KVX_OK. The size passed out is not checked afterwards.
bool read_option(WriterState& s, uint32_t id, void* buffer, uint32_t size) {
  if (!s.getOption) return false;
  uint32_t got = size;
  return s.getOption(id, buffer, &got) == KVX_OK;
}

std::tm local_now(const WriterState& s) {
  // A set clock takes precedence; otherwise the system time is broken down with localtime_r.
  if (s.clock) return s.clock();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

bool fixed_fields(WriterState& s) {
  uint32_t flags = 0;
  // Fixed fields need both a readable field-flags option and its bit 0x100. The date and time
  // writers then keep their default values and do not read the clock.
  return read_option(s, KVXOPT_FIELDFLAGS, &flags, sizeof flags) && (flags & 0x100) != 0;
}

}  // namespace

int EmitTag(bool open, const char* format, unsigned index, uint32_t& status, WriterState& s) {
  int g = gate(index, status, s);
  // g is 1, 0 or -1, so -g returns 0 when the entry is refused and 1 when it is allowed but an
  // error is held; neither path writes.
  if (g <= 0) return -g;
  stage(s, format, entry_text(open, index));
  write_staging(status, s);
  return 1;
}

int EmitTagText(bool open, const char* format, const char* text, unsigned index, uint32_t& status,
                WriterState& s) {
  int g = gate(index, status, s);
  if (g <= 0) return -g;
  stage(s, format, entry_text(open, index), text ? text : "");
  write_staging(status, s);
  return 1;
}

int EmitTagNumber(bool open, const char* format, long number, unsigned index, uint32_t& status,
                  WriterState& s) {
  int g = gate(index, status, s);
  if (g <= 0) return -g;
  // The long is narrowed to int before it reaches the format's number conversion.
  stage(s, format, entry_text(open, index), int(number));
  write_staging(status, s);
  return 1;
}

int EmitTagColour(bool open, const char* format, uint32_t colour, uint32_t skip, unsigned index,
                  uint32_t& status, WriterState& s) {
  int g = gate(index, status, s);
  if (g <= 0) return -g;
  // A colour whose low 24 bits match skip writes nothing but still returns 1. For example,
  // 0x01000000 against skip 0 matches.
  if ((colour & 0xFFFFFF) == (skip & 0xFFFFFF)) return 1;
  // The bytes go lowest first: colour 0x00FF8040 passes 0x40, 0x80, 0xFF.
  stage(s, format, entry_text(open, index), unsigned(colour & 0xFF), unsigned(colour >> 8 & 0xFF),
        unsigned(colour >> 16 & 0xFF));
  write_staging(status, s);
  return 1;
}

int EmitSizeAttrs(long height, long width, unsigned index, uint32_t& status, WriterState& s) {
  int g = gate(index, status, s);
  if (g <= 0) return -g;
  const TagEntry& e = kTagTable[index];
  // The entry's first text labels the height and its second the width. Height 3 with width 0
  // stages ` <first>"3"`; both zero writes nothing and returns 1.
  if (height != 0 && width != 0)
    stage(s, " %s\"%ld\" %s\"%ld\"", e.first, height, e.second, width);
  else if (height != 0)
    stage(s, " %s\"%ld\"", e.first, height);
  else if (width != 0)
    stage(s, " %s\"%ld\"", e.second, width);
  else
    return 1;
  write_staging(status, s);
  return 1;
}

int EmitTagPair(const char* format, long a, long b, unsigned index, uint32_t& status, WriterState& s) {
  int g = gate(index, status, s);
  if (g <= 0) return -g;
  const TagEntry& e = kTagTable[index];
  stage(s, format, e.first, int(a), e.second, int(b));
  write_staging(status, s);
  return 1;
}

void EmitRaw(const char* text, uint32_t& status, WriterState& s) {
  // Raw text bypasses the tag table: only the status, suppression and a null text stop it.
  if (status != 0 || s.suppressOutput || text == nullptr) return;
  s.staging.assign(text);
  write_staging(status, s);
}

void EmitFormatted(const char* format, uint16_t number, uint32_t& status, WriterState& s) {
  if (status != 0 || s.suppressOutput) return;
  stage(s, format, unsigned(number));
  write_staging(status, s);
}

void EmitLineBreak(uint32_t& status, WriterState& s) {
  // No break is written at column 0, so repeated breaks collapse into one. Suppressed output still
  // writes the CRLF and only drops the indent.
  if (status != 0 || s.lineLength == 0 || s.noLineBreaks != 0) return;
  // The column resets to 0, not to the indent width, so indent spaces never count toward the wrap
  // column.
  s.lineLength = 0;
  s.staging.assign("\r\n");
  if (!s.suppressOutput && s.indent >= 1) s.staging.append(size_t(s.indent), ' ');
  if (write_counted(s.output, s.staging.data(), uint32_t(s.staging.size()), kKind8, s.outputKind, nullptr) != KVX_OK)
    status = kStatusWriteFailed;
}

void BreakIfLong(unsigned count, uint32_t& status, WriterState& s) {
  // count is the width about to be written. With lineLength 60 and count 10, 70 > 67 breaks first;
  // a count of 0 breaks only once the line is already past 67.
  if (s.lineLength + count > kWrapColumn && s.wrapAllowed) EmitLineBreak(status, s);
}

const char* NbspText(const WriterState& s) {
  return FeatureOn(s.flavour, kFNbspEntity) ? "&nbsp;" : "&#160;";
}

void EmitNbspLine(uint32_t& status, bool withBreak, WriterState& s) {
  EmitRaw(NbspText(s), status, s);
  EmitTag(true, "<%s>", 6, status, s);
  EmitTag(false, "<%s>", 6, status, s);
  if (withBreak) EmitLineBreak(status, s);
}

void EmitSpace(uint32_t vertical, uint32_t horizontal, bool reduceByLine, uint32_t& status, WriterState& s) {
  uint32_t unit = line_unit(s);
  // One line unit is taken off, floored at 0: vertical 300 with unit 240 leaves 60.
  if (reduceByLine && FeatureOn(s.flavour, kFFirstIndentLess)) vertical = vertical > unit ? vertical - unit : 0;
  // Amounts are rounded to the nearest twentieth in 64 bits: 250 gives 13 and 9 gives 0.
  long v = long((uint64_t(vertical) + 10) / 20), h = long((uint64_t(horizontal) + 10) / 20);
  // When both amounts round to 0, nothing is written and pendingSpace is left as it was.
  if (v == 0 && h == 0) return;
  // The first way that applies wins: entry 30 with size attributes, then the spacer picture
  // (entries 17 to 19), then the non-breaking space features.
  if (TagAllowed(30, s.flavour)) {
    const char* kind = v && h ? "<%s\"BLOCK\"" : v ? "<%s\"VERTICAL\"" : "<%s\"HORIZONTAL\"";
    // Attributes and the closing are written only when the tag opened; pendingSpace is cleared
    // either way.
    if (EmitTag(true, kind, 30, status, s)) {
      if (v && h)
        EmitSizeAttrs(v, h, 31, status, s);
      else
        EmitTagNumber(true, " %s\"%d\"", v ? v : h, 32, status, s);
      EmitRaw(">", status, s);
      EmitTag(false, "<%s>", 30, status, s);
    }
    s.pendingSpace = 0;
    return;
  }
  std::string link;
  // This needs a vertical amount and a callback that yields a link. A zero horizontal amount
  // becomes 1 in the attributes.
  if (v != 0 && FeatureOn(s.flavour, kFHspaceTable) && s.spacerPicture && s.spacerPicture(link)) {
    if (EmitTagText(true, "<%s\"%s\"", link.c_str(), 17, status, s)) {
      EmitTag(true, " %s\"0\"", 18, status, s);
      EmitSizeAttrs(v ? v : 1, h ? h : 1, 19, status, s);
      EmitRaw(">", status, s);
      EmitTag(false, "<%s>", 17, status, s);
    }
    s.pendingSpace = 0;
    return;
  }
  if (FeatureOn(s.flavour, kFHspaceNbsp)) {
    // The unrounded vertical amount is stored, and FlushPendingLines turns it into whole lines.
    s.pendingSpace = vertical;
    FlushPendingLines(status, s);
  }
  if (FeatureOn(s.flavour, kFVspaceBreaks)) {
    // horizontal 720 with unit 240 gives 6 spaces; the count is capped at kMaxNbsp.
    uint32_t count = uint32_t(uint64_t(horizontal) * 2 / unit);
    if (count > kMaxNbsp) count = kMaxNbsp;
    if (count > 0 && status == 0 && !s.suppressOutput) {
      std::string text;
      for (uint32_t i = 0; i < count; ++i) text += NbspText(s);
      EmitRaw(text.c_str(), status, s);
    }
  }
}

void FlushPendingLines(uint32_t& status, WriterState& s) {
  uint32_t unit = line_unit(s);
  if (FeatureOn(s.flavour, kFHspaceNbsp)) {
    // A negative pendingLines counts as 0. For example, pendingLines 1 plus pendingSpace 500 at
    // unit 240 gives 3 lines, and the remainder of 20 is dropped.
    uint32_t lines = uint32_t(s.pendingLines > 0 ? s.pendingLines : 0) + s.pendingSpace / unit;
    if (lines > kMaxNbsp) lines = kMaxNbsp;
    s.pendingLines = int16_t(lines);
    s.pendingSpace = 0;
    while (s.pendingLines > 0) {
      EmitNbspLine(status, false, s);
      --s.pendingLines;
      // A count of 0 breaks only past the wrap column, so a run of lines wraps instead of breaking
      // after each line.
      BreakIfLong(0, status, s);
    }
  } else if (s.pendingLines > 0) {
    // Other flavours fold pending lines back into pendingSpace: 2 lines at unit 240 add 480.
    s.pendingSpace += unit * uint32_t(s.pendingLines);
    s.pendingLines = 0;
  }
}

namespace {

// The start of a date or time field: the export's number formats read (its date order
// and separators), and the formatting that waits written; the writer's status in status.
KVXSTATUS begin_field(WriterState& s, KVXNUMBERFORMATS& nf, uint32_t& status) {
  // Without an option reader the date order is unknown, so the field fails before anything is
  // written.
  if (!s.getOption) return KVXERR_BADPARAM;
  uint32_t size = sizeof nf;
  if (KVXSTATUS st = s.getOption(KVXOPT_NUMBERFORMATS, &nf, &size)) return st;
  // Waiting formatting is written ahead of the field text; its errors land in status.
  if (s.flushFormatting) s.flushFormatting(status);
  return KVX_OK;
}

}  // namespace

KVXSTATUS WriteDateField(WriterState& s) {
  KVXNUMBERFORMATS nf{};
  uint32_t status = 0;
  if (KVXSTATUS st = begin_field(s, nf, status)) return st;
  // These defaults are what fixed fields write.
  int day = 1, month = 1, year = 97;
  if (!fixed_fields(s)) {
    std::tm tm = local_now(s);
    day = tm.tm_mday;
    month = tm.tm_mon + 1;
    // Only two digits of the year are kept: 2024 gives 24.
    year = (tm.tm_year + 1900) % 100;
  }
  char sep = nf.DateSeparator;
  // Order 1 puts the day first and order 2 the year; any other order puts the month first. For
  // example, 3 February 2024 with '/' in order 1 gives "3/2/24". The last field is padded to two
  // digits.
  if (nf.DateOrder == 1)
    stage(s, "%d%c%d%c%02d", day, sep, month, sep, year);
  else if (nf.DateOrder == 2)
    stage(s, "%d%c%d%c%02d", year, sep, month, sep, day);
  else
    stage(s, "%d%c%d%c%02d", month, sep, day, sep, year);
  // When status holds a flush error, nothing is written and that error is returned.
  if (status == 0 && !s.suppressOutput) write_staging(status, s);
  return status;
}

KVXSTATUS WriteTimeField(WriterState& s) {
  KVXNUMBERFORMATS nf{};
  uint32_t status = 0;
  if (KVXSTATUS st = begin_field(s, nf, status)) return st;
  int hour = 0, minute = 0;
  if (!fixed_fields(s)) {
    std::tm tm = local_now(s);
    hour = tm.tm_hour;
    minute = tm.tm_min;
  }
  // Hours map to a 12-hour clock: 14:05 with ':' gives "2:05", 0 becomes 12, and 12 stays 12.
  if (hour > 12) hour -= 12;
  else if (hour == 0) hour = 12;
  stage(s, "%d%c%02d", hour, nf.TimeSeparator, minute);
  if (status == 0 && !s.suppressOutput) write_staging(status, s);
  return status;
}

}  // namespace pc
