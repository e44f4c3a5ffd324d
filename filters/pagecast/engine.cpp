// The export engine of the HTML export filter (libpagecast.so): the entry skeleton's
// routines (VwExportOpen, VwExportWrite, VwExportClose) over one heap Export per
// instance, the choice of the output form, the replay of the command lists into the
// output files, and the parse-error page that takes the document's place when the template
// does not parse. Loaded by libkvx.so for export type 1101; builds on every other file of
// this folder.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "filters/common/kvx_entry.h"
#include "charsets.h"
#include "content.h"
#include "pictures.h"
#include "export_state.h"
#include "output_text.h"

namespace pc {

namespace {

// Size of the instance block the host passes in; export_open zeroes this many bytes before it
// stores the Export pointer, and kInfo reports the same size.
constexpr uint16_t kDataSize = 19044;

// Copies the pointer value into the first pointer-sized bytes of the instance block with memcpy,
// so the block needs no particular alignment; export_close stores null here after deleting the
// Export.
void set_export(void* instance, Export* x) { std::memcpy(instance, &x, sizeof x); }

// ---- Template text in the output form ---------------------------------------------------

// Bytes [pos, pos + len) of a template.
KVXSTATUS read_range(Template& t, uint32_t pos, uint32_t len, std::string& out) {
  // The buffer is sized to len up front and cut to what was actually read, so a short template
  // yields fewer bytes rather than an error: pos 90 and len 20 on a 100-byte file leave 10 bytes.
  out.assign(len, '\0');
  if (len == 0) return KVX_OK;
  // Seek takes a signed 32-bit offset, so positions above 0x7FFFFFFF are refused before any seek.
  if (pos > 0x7FFFFFFFu || t.io->Seek(t.io, KVXIO_SEEK_SET, int32_t(pos)) != KVX_OK) return kIoFailed;
  uint32_t have = 0;
  while (have < len) {
    uint32_t got = 0;
    KVXSTATUS st = t.io->Read(t.io, &out[have], len - have, &got);
    // End of file, or a successful read of zero bytes, ends the loop so it cannot spin; any other
    // non-OK status fails the whole read.
    if (st == KVXIO_EOF || (st == KVX_OK && got == 0)) break;
    if (st != KVX_OK) return kIoFailed;
    have += got;
  }
  out.resize(have);
  return KVX_OK;
}

// Template characters (bytes of an 8-bit template, units of a 16-bit one) in the output form.
KVXSTATUS write_template_chars(Export& x, KVXIO* out, uint16_t format, const std::u16string& chars) {
  if (chars.empty()) return KVX_OK;
  // An 8-bit template's characters are narrowed back to one byte each and written as 8-bit text
  // converted to the output kind.
  if (format == kTpl8) {
    std::string bytes;
    for (char16_t c : chars) bytes.push_back(char(c));
    return write_counted(out, bytes.data(), uint32_t(bytes.size()), kKind8, x.out_kind, nullptr);
  }
  // A 16-bit template going to a non-Unicode charset is mapped in place, and a mapped unit above
  // 0xFF is written as two bytes, high byte first, so 0x8140 becomes 0x81 0x40 while 0x41 stays
  // one byte.
  if (x.out_charset != KVXCS_UNICODE) {
    std::vector<uint16_t> units(chars.begin(), chars.end());
    MapText16(units.data(), uint32_t(units.size()), KVXCS_UNICODE, x.out_charset);
    std::string bytes;
    for (uint16_t u : units) {
      if (u > 0xFF) bytes.push_back(char(u >> 8));
      bytes.push_back(char(u & 0xFF));
    }
    return write_counted(out, bytes.data(), uint32_t(bytes.size()), kKind8, x.out_kind, nullptr);
  }
  return write_units(out, chars, x.out_kind);
}

// Turns raw template bytes into characters: one per byte for 8-bit templates, one per byte pair
// otherwise, low byte first only for kTplLE. A trailing odd byte is dropped. The bytes 0x41 0x00
// give u'A' under kTplLE and U+4100 otherwise.
std::u16string decode(const std::string& bytes, uint16_t format) {
  std::u16string s;
  if (format == kTpl8) {
    for (unsigned char c : bytes) s.push_back(char16_t(c));
  } else {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
      s.push_back(char16_t(format == kTplLE ? (a | b << 8) : (a << 8 | b)));
    }
  }
  return s;
}

// Copies template bytes [pos, pos + len) to out. 8-bit templates, and 16-bit templates going to
// Unicode output, pass their raw bytes to write_counted with the template's own format. In the
// 16-bit case the count is in units, so the byte count is halved. Only a 16-bit template going to
// another charset is decoded and remapped. Every failure is reported as kIoFailed.
KVXSTATUS copy_range(Export& x, KVXIO* out, Template& t, uint32_t pos, uint32_t len) {
  if (len == 0) return KVX_OK;
  std::string bytes;
  if (read_range(t, pos, len, bytes)) return kIoFailed;
  uint16_t format = t.reader->format;
  if (format == kTpl8) return write_counted(out, bytes.data(), uint32_t(bytes.size()), kKind8, x.out_kind, nullptr) ? kIoFailed : KVX_OK;
  if (x.out_charset == KVXCS_UNICODE)
    return write_counted(out, bytes.data(), uint32_t(bytes.size() / 2), format, x.out_kind, nullptr) ? kIoFailed : KVX_OK;
  return write_template_chars(x, out, format, decode(bytes, format)) ? kIoFailed : KVX_OK;
}

// Seeks to the end so the writes that follow append, then writes a byte order mark only when the
// file is still empty and the output kind is 16-bit. 8-bit and UTF-8 outputs never get one, and
// comparing kind_bits with that of kKindLE chooses FF FE or FE FF.
KVXSTATUS write_mark(Export& x, KVXIO* out) {
  uint32_t pos = 0;
  if (out->Seek(out, KVXIO_SEEK_END, 0) != KVX_OK || out->Tell(out, &pos) != KVX_OK) return kIoFailed;
  if (pos != 0 || x.out_kind == kKind8 || x.out_kind == kKindUTF8) return KVX_OK;
  const uint8_t le[2] = {0xFF, 0xFE}, be[2] = {0xFE, 0xFF};
  uint32_t w = 0;
  KVXSTATUS st = out->Write(out, kind_bits(x.out_kind) == kind_bits(kKindLE) ? le : be, 2, &w);
  return st != KVX_OK || w != 2 ? kIoFailed : KVX_OK;
}

// ---- Replay ----------------------------------------------------------------------------------

// The first template whose command lists insert a document body without referring to
// Pragma.CSSFile (each page that shows bodies needs its own link to the style sheet); -1
// when none.
int template_without_css_link(const Export& x) {
  for (size_t t = 0; t < x.templates.size(); ++t) {
    bool bodies = false, css = false;
    for (const Entry& e : x.entries) {
      if (e.tpl != int(t)) continue;
      for (const Record& r : e.list) {
        // Only code 202 records, which insert an element, count here; a path index past the path
        // table is skipped.
        if (r.code != 202 || r.a >= x.paths.size()) continue;
        const PathRec& p = x.paths[r.a];
        if (is_css_file_path(p)) css = true;
        // A path item of -8 is what marks a document body insertion here.
        for (int32_t k : p.items) bodies = bodies || k == -8;
      }
    }
    if (bodies && !css) return int(t);
  }
  return -1;
}

// A host element's text as the template gave it (a 16-bit template's characters whole).
std::u16string host_text16(const Export& x, const Entry& e, const std::string& text) {
  // Without a template or a reader the width stays 1, so the text is taken as 8-bit.
  uint16_t width = 1;
  if (e.tpl >= 0 && x.templates[size_t(e.tpl)].reader) width = x.templates[size_t(e.tpl)].reader->width;
  return word16(text, width);
}

KVXSTATUS replay(Export& x, size_t index, KVXIO* target) {
  x.entries[index].replayed = true;
  for (size_t i = 0; i < x.entries[index].list.size(); ++i) {
    const Record rec = x.entries[index].list[i];
    Entry& e = x.entries[index];
    KVXSTATUS st = KVX_OK;
    switch (rec.code) {
      case 200:
        st = write_mark(x, target);
        break;
      case 201:
        // Code 201 copies rec.b template bytes from offset rec.a. The size is counted before
        // copying, so a range that would pass output_limit fails with kReplayFailed and writes
        // nothing: with 990 written and a limit of 1000, a 20-byte range gives 1010 and is
        // refused.
        x.output_written += rec.b;
        st = x.output_written > x.output_limit ? kReplayFailed
                                                : copy_range(x, target, x.templates[size_t(e.tpl)], rec.a, rec.b);
        break;
      case 202: {
        // Element content is counted by how far the file grew.
        uint32_t before = 0, after = 0;
        // When Tell fails before the element is written, nothing is counted; a file that did not
        // grow adds nothing either.
        bool known = target->Tell(target, &before) == KVX_OK;
        st = template_pass_element(x, target, x.paths[rec.a]);
        if (known && target->Tell(target, &after) == KVX_OK && after > before) x.output_written += after - before;
        // The limit is checked only after the element is written, so a single element can run past
        // it before the replay stops.
        if (st == KVX_OK && x.output_written > x.output_limit) st = kReplayFailed;
        break;
      }
      case 203:
        // Code 203 writes a stored 8-bit text, by index, in the output kind.
        st = write_text8(target, x.texts8[rec.a], x.out_kind) ? kIoFailed : KVX_OK;
        break;
      case 204:
        // Code 204 closes the entry's own output once. The file that is still current_out is left
        // open, and closed keeps export_write from closing the file a second time.
        if (e.own_out && !e.closed && e.out != nullptr && e.out != x.current_out) {
          e.closed = true;
          if (e.out->Close(e.out) != KVX_OK) st = kIoFailed;
        }
        break;
      case 205:
        // Code 205 replays another entry into this same target, then moves to target's end so that
        // later records append after whatever the nested list wrote.
        st = replay(x, rec.a, target);
        if (st == KVX_OK && target->Seek(target, KVXIO_SEEK_END, 0) != KVX_OK) st = kIoFailed;
        break;
      case 208: {
        // Code 208 hands the host a host element, with its name wide or narrow as wide_names
        // chose; both forms end in a zero. Any answer other than KVX_OK or KVXCB_USEDEFAULT ends
        // the replay with that answer.
        std::u16string wide = host_text16(x, e, x.texts8[rec.a]) + u'\0';
        std::string narrow8 = narrow(wide);
        KVXHOSTELEMENT he{target, x.wide_names ? static_cast<const void*>(wide.data())
                                               : static_cast<const void*>(narrow8.c_str())};
        KVXSTATUS answer = EXDoCallback(x.ex, KVXCB_HOSTELEMENT, &he);
        if (answer != KVX_OK && answer != KVXCB_USEDEFAULT) return answer;
        break;
      }
      case 209: {
        const std::u16string& text = x.texts16[rec.a];
        // With the before-text option on, the host first gets the element id, rec.d, the file
        // position and the length in units; a failed Tell sends 0x0FFFFFFF and -1 instead. The
        // callback's answer is ignored.
        if (x.before_text) {
          uint32_t pos = 0;
          bool known = target->Tell(target, &pos) == KVX_OK;
          KVXBEFORETEXT bt{24, e.element_id, rec.d, known ? pos : 0x0FFFFFFFu, uint32_t(text.size()), known ? 0 : -1};
          EXDoCallback(x.ex, KVXCB_BEFORETEXT, &bt);
        }
        std::vector<uint16_t> units(text.begin(), text.end());
        // Same mapping as write_template_chars: units above 0xFF become two bytes, high byte
        // first.
        if (x.out_charset != KVXCS_UNICODE) {
          MapText16(units.data(), uint32_t(units.size()), KVXCS_UNICODE, x.out_charset);
          std::string bytes;
          for (uint16_t u : units) {
            if (u > 0xFF) bytes.push_back(char(u >> 8));
            bytes.push_back(char(u & 0xFF));
          }
          st = write_text8(target, bytes, x.out_kind);
        } else {
          st = write_units(target, text, x.out_kind);
        }
        if (st) st = kIoFailed;
        break;
      }
      case 210: {
        // Code 210 passes element text to the host as Text and End pointers. The terminator is
        // appended after narrowing, and both Ends point one past a terminating zero, so either
        // span includes it; the answer is ignored.
        std::u16string wide = host_text16(x, e, x.texts8[rec.a]);
        const std::string t8 = narrow(wide);
        wide += u'\0';
        KVXELEMENTTEXT et{target, nullptr, nullptr};
        if (x.wide_names) {
          et.Text = wide.data();
          et.End = wide.data() + wide.size();
        } else {
          et.Text = t8.c_str();
          et.End = t8.c_str() + t8.size() + 1;
        }
        EXDoCallback(x.ex, KVXCB_ELEMENTTEXT, &et);
        break;
      }
      // Codes not listed are skipped without effect.
      default:
        break;
    }
    if (st) return st;
  }
  return KVX_OK;
}

// ---- The parse-error page ------------------------------------------------------------------

uint32_t message_id(KVXSTATUS status) {
  // Statuses outside 1536..1589 are treated as 1560. Within the range, some statuses share one
  // message and the rest map to runs of consecutive ids: 1542 gives 0x142D0 + 2 = 0x142D2, and
  // 1560 falls through to 0x142DD + 2 = 0x142DF.
  if (status < 1536 || status > 1589) status = 1560;
  switch (status) {
    case 1536: case 1537: case 1538: return 0x142CC + uint32_t(status - 1536);
    case 1539: case 1548: case 1549: case 1551: case 1552: case 1557: return 0x142CF;
    case 1550: return 0x142D8;
    default: break;
  }
  if (status >= 1540 && status <= 1547) return 0x142D0 + uint32_t(status - 1540);
  if (status >= 1553 && status <= 1556) return 0x142D9 + uint32_t(status - 1553);
  return 0x142DD + uint32_t(status - 1558);
}

// Fetches a localized string by id into a 512-byte buffer, and the std::string is built from that
// buffer up to its first zero.
std::string string_of(uint32_t id) {
  char buf[512];
  UTGetString(id, buf, sizeof buf, 0);
  return buf;
}

// Replaces the four characters HTML treats specially, so template text and the template's name
// show literally on the error page: a<b becomes a&lt;b.
std::u16string escape(const std::u16string& s) {
  std::u16string o;
  for (char16_t c : s) {
    switch (c) {
      case u'"': o += u"&quot;"; break;
      case u'<': o += u"&lt;"; break;
      case u'>': o += u"&gt;"; break;
      case u'&': o += u"&amp;"; break;
      default: o.push_back(c);
    }
  }
  return o;
}

// Delimiters for the marked span. Only starts_word stops the backward scan at '{', and only
// ends_word stops the forward scan at '}' or a line break.
bool starts_word(char16_t c) { return c == u'.' || c == u' ' || c == u'{' || c == u'='; }
bool ends_word(char16_t c) { return c == u'.' || c == u' ' || c == u'}' || c == u'=' || c == u'\r' || c == u'\n'; }

}  // namespace

KVXSTATUS write_error_page(Export& x, uint32_t position, KVXSTATUS status) {
  KVXIO* out = x.root_out;
  if (out == nullptr || x.err_tpl < 0) return kIoFailed;
  Template& t = x.templates[size_t(x.err_tpl)];
  uint16_t format = t.reader->format;
  uint32_t size = 0;
  // A size that cannot be read gives an empty template, and the read is capped at
  // kMaxTemplateBytes.
  if (t.io->GetInfo(t.io, KVXIOINFO_SIZE, &size) != KVX_OK) size = 0;
  if (size > kMaxTemplateBytes) size = kMaxTemplateBytes;
  std::string bytes;
  if (read_range(t, 0, size, bytes)) return kIoFailed;
  // A 16-bit template starts with a two-byte mark, which is skipped before decoding. A shorter
  // read is padded to two bytes so that substr(skip) cannot throw.
  uint32_t skip = format == kTpl8 ? 0 : 2;
  if (bytes.size() < skip) bytes.assign(skip, '\0');
  std::u16string chars = decode(bytes.substr(skip), format);
  uint32_t width = format == kTpl8 ? 1 : 2;
  // Character index of the error position and the span around it.
  size_t at = position <= skip ? 0 : (position - skip) / width;
  if (at > chars.size()) at = chars.size();
  size_t start = at;
  // At a '{' the span starts right there; otherwise it widens back to the previous delimiter, then
  // runs forward to the next one.
  if (at >= chars.size() || chars[at] != u'{')
    while (start > 0 && !starts_word(chars[start - 1])) --start;
  size_t end = at;
  while (end < chars.size() && !ends_word(chars[end])) ++end;
  if (end == start && end < chars.size()) ++end;  // a delimiter alone is marked itself
  // line_end lies just past the newline that ends the error's line, and the span is cut there. The
  // text is written in four parts: before the span, the span, the rest of the line, and the
  // message paragraph followed by everything after.
  size_t line_end = at;
  while (line_end < chars.size() && chars[line_end] != u'\n') ++line_end;
  if (line_end < chars.size()) ++line_end;
  if (end > line_end) end = line_end;

  // lit writes fixed 8-bit HTML and tpl writes an escaped slice in the template's own format; the
  // template's name is written as little-endian 16-bit text.
  auto lit = [&](const std::string& s) { return write_text8(out, s, x.out_kind); };
  auto tpl = [&](size_t from, size_t to) { return write_template_chars(x, out, format, escape(chars.substr(from, to - from))); };
  std::u16string name = escape(t.path16);
  // Each step runs only while all earlier ones succeeded, so the first failed write skips the rest
  // of the page.
  KVXSTATUS st = write_mark(x, out);
  if (!st) st = lit("<HTML>\r\n<HEAD>\r\n<TITLE>\r\n" + string_of(0x14330));
  if (!st) st = write_template_chars(x, out, kTplLE, name);
  if (!st) st = lit("</TITLE>\r\n</HEAD>\r\n<BODY>\r\n<H2>\r\n" + string_of(0x14331));
  if (!st) st = write_template_chars(x, out, kTplLE, name);
  if (!st) st = lit("\r\n</H2>\r\n<P>\r\n" + string_of(0x14333) + "</P>\r\n" + string_of(0x14334));
  if (!st) st = lit("<BLOCKQUOTE>\r\n<PRE>\r\n");
  if (!st) st = tpl(0, start);
  if (!st) st = lit("<FONT COLOR=\"#FF0000\"><STRONG><A NAME=\"err\"></A>");
  if (!st) st = tpl(start, end);
  if (!st) st = lit("</STRONG></FONT>");
  if (!st) st = tpl(end, line_end);
  if (!st) st = lit("\r\n</PRE>\r\n");
  if (!st) {
    // The status goes in decimal between two localized strings, and the whole paragraph is cut to
    // 2047 bytes.
    std::string para = "<P>\r\n<FONT COLOR=\"#FF0000\">\r\n<STRONG>\r\n" + string_of(0x14332) + std::to_string(status) +
                       string_of(message_id(status)) + "\r\n</STRONG>\r\n" + string_of(0x14335) +
                       "\r\n</FONT>\r\n</P>\r\n";
    if (para.size() > 2047) para.resize(2047);
    st = lit(para);
  }
  if (!st) st = lit("<PRE>\r\n");
  if (!st) st = tpl(line_end, chars.size());
  if (!st) st = lit("\r\n</PRE>\r\n</BLOCKQUOTE>\r\n</BODY>\r\n</HTML>\r\n");
  x.error_page_written = true;
  return st ? kIoFailed : KVX_OK;
}

namespace {

// Closes templates and then outputs, discarding the status from closing the templates.
void close_all(Export& x) {
  KVXSTATUS ignored = KVX_OK;
  close_templates(x, &ignored);
  close_outputs(x);
}

// Tears down in order: files, writer, the numbering store (only when content exists), cache, and
// then the Export itself, after which null is stored in the instance block. With no Export
// present, closing does nothing and returns KVX_OK.
KVXSTATUS export_close(uint32_t /*word*/, void* instance) {
  Export* x = export_of(instance);
  if (x == nullptr) return KVX_OK;
  close_all(*x);
  StopWriter(x->writer);
  if (x->content) NumberingDestroy(&x->content->numbers.store, &x->ledger);
  MUCacheDeinit(&x->cache, &x->ledger);
  delete x;
  set_export(instance, nullptr);
  return KVX_OK;
}

// Reads a 4-byte option. ok tells whether DAGetOption succeeded, and the value is 0 when it did
// not.
uint32_t option_word(KVXHANDLE ex, uint32_t id, bool* ok) {
  uint32_t v = 0, size = 4;
  *ok = DAGetOption(ex, id, &v, &size) == KVX_OK;
  return *ok ? v : 0;
}

// Zeroes the instance block and allocates the Export, which is refused when mem_permit says no. It
// then sets up the ledgers, the cache and the writer, loads the template, opens the root output
// and registers it. Every failure after allocation goes through export_close, so no half-built
// Export remains.
KVXSTATUS export_open(uint32_t spec_type, const void* spec, uint32_t word3, KVXHANDLE ex, const void* /*info*/,
                      uint32_t /*word6*/, void* instance) {
  if (instance == nullptr) return KVXERR_BADPARAM;
  std::memset(instance, 0, kDataSize);
  Export* x = mem_permit() ? new (std::nothrow) Export : nullptr;
  if (x == nullptr) return KVXERR_NOMEMORY;
  set_export(instance, x);
  MemLedgerInit(&x->ledger);
  MemLedgerInit(&x->ledger2);
  MUCacheInit(4095, 1, 96, 0, 0, &x->cache, &x->ledger);
  x->ex = ex;
  if (KVXSTATUS st = StartWriter(x->writer)) {
    export_close(0, instance);
    return st;
  }
  // Start-of-export set-up.
  x->entries.reserve(32);
  x->stack.reserve(32);
  bool ok = false;
  // before_text is set only when option KVXOPT_16 reads as 201.
  x->before_text = option_word(ex, KVXOPT_16, &ok) == 201 && ok;
  int tpl = -1;
  // Only running out of memory while loading the template fails the open; for other statuses,
  // run_export loads again when entry 0 still has no template.
  KVXSTATUS tst = load_template(*x, false, &tpl);
  if (tst == kOutOfMemory) {
    export_close(0, instance);
    return tst;
  }
  x->wide_names = option_word(ex, KVXOPT_ROOTFILECALLBACK, &ok);
  x->root_spec_type = spec_type;
  std::u16string name;
  KVXIO* out = nullptr;
  x->cur_entry = -1;
  // The root file is opened while cur_entry is -1, so it has no parent entry. After registering
  // it, the code treats index 0 as the root.
  KVXSTATUS st = open_new_file(*x, nullptr, 516, KVXEXPORT_HTML, spec_type, spec, &out, &name);
  x->root_out = x->current_out = out;
  x->root_name = name;
  int idx = -1;
  if (st == KVX_OK) st = register_file(*x, out, name, -1, 0xFFFFFFFFu, &idx);
  x->cur_entry = 0;
  if (st == KVX_OK) x->entries[0].tpl = tpl;
  if (st == KVX_OK) st = DAGetHChunker(ex, &x->chunker);
  x->word3 = word3;
  if (st == KVX_OK) {
    KVXSTATUS fi = CHGetItemId(x->chunker, KVXRANGE_ITEMS, 0, &x->first_item);
    if (fi == KVXERR_NOITEM) x->first_item = 0xFFFFFFFFu;  // an empty document still exports
    else st = fi;
  }
  if (st != KVX_OK) {
    export_close(0, instance);
    return st;
  }
  return KVX_OK;
}

// Sets the output charset and the output kind. A UTF-8 row gives kKindUTF8. Unicode output follows
// KVXOPT_CHARBYTEORDER: 1 gives big-endian and any other nonzero value little-endian. When the
// option is 0 or unreadable, a 16-bit template's own format is used, else big-endian. Every other
// charset is 8-bit.
KVXSTATUS output_form(Export& x) {
  x.doc_charset = document_charset(x);
  uint32_t row = 0, state = 0;
  if (KVXSTATUS st = SetOutputCharset(x.ex, x.doc_charset, &row, &state, &x.charset_name)) return st;
  x.out_charset = state;
  if (row == KVXCS_UTF8) {
    x.out_kind = kKindUTF8;
  } else if (state == KVXCS_UNICODE) {
    bool ok = false;
    uint32_t order = option_word(x.ex, KVXOPT_CHARBYTEORDER, &ok);
    uint16_t tpl_format = x.templates[size_t(x.entries[0].tpl)].reader->format;
    if (ok && order == 1) x.out_kind = kKindBE2;
    else if (ok && order != 0) x.out_kind = kKindLE;
    else x.out_kind = tpl_format != kTpl8 ? tpl_format : kKindBE2;
  } else {
    x.out_kind = kKind8;
  }
  return KVX_OK;
}

// Asks the host at export start for a null-terminated array of element names, each read wide or
// narrow as wide_names says. At most 4096 names are taken, each cut at kNameMax characters and
// stored lower-cased. An empty name ends the list, and a refused callback or a null list leaves it
// empty.
void host_elements(Export& x) {
  void* list = nullptr;
  KVXSTATUS answer = EXDoCallback(x.ex, KVXCB_EXPORTSTART, &list);
  if (answer != KVX_OK || list == nullptr) return;
  auto** names = static_cast<void**>(list);
  for (size_t i = 0; i < 4096 && names[i] != nullptr; ++i) {
    std::u16string n;
    if (x.wide_names) {
      auto* w = static_cast<const uint16_t*>(names[i]);
      for (size_t k = 0; k < kNameMax && w[k] != 0; ++k) n.push_back(char16_t(w[k]));
    } else {
      auto* c = static_cast<const unsigned char*>(names[i]);
      for (size_t k = 0; k < kNameMax && c[k] != 0; ++k) n.push_back(char16_t(c[k]));
    }
    if (n.empty()) break;
    x.host_elements.push_back(lower16(n));
  }
}

}  // namespace

// When css_mode is 1, returns the style sheet file's name. The content file is opened on first use
// and its entry index is kept in css_entry, so every page links the same file. Otherwise the name
// is emptied and KVXERR_NOITEM returned.
KVXSTATUS style_sheet_link(Export& x, std::u16string* name) {
  name->clear();
  if (x.css_mode != 1) return KVXERR_NOITEM;
  if (x.css_entry < 0) {
    int idx = -1;
    uint16_t kind = StyleSheetKind(x.writer);
    if (KVXSTATUS st = open_content_file(x, 1142, kind, &idx)) return st;
    x.css_entry = idx;
  }
  *name = x.entries[size_t(x.css_entry)].name;
  return KVX_OK;
}

KVXSTATUS template_pass_element(Export& x, KVXIO* out, const PathRec& p) {
  if (!is_css_file_path(p)) return pass_element(x, out, p);
  std::u16string name;
  if (style_sheet_link(x, &name) != KVX_OK) return KVX_OK;  // nothing to link to
  if (x.out_kind == kKind8) return write_text8(out, narrow(name), x.out_kind);
  return write_units(out, name, x.out_kind);
}

namespace {

// The parse's work limit and the replay's output limit of this export (template_parser.cpp states
// them), from the size of its template and of the source document. Their constant terms
// are kWorkBase and kOutputBase unless the export's option KVXOPT_EXPORTBOUNDS names
// others (tests make them small).
void set_bounds(Export& x) {
  uint64_t work_base = kWorkBase, output_base = kOutputBase;
  uint64_t given[2] = {0, 0};
  uint32_t given_size = sizeof given;
  // The override is taken only when the option fills exactly two 64-bit values, and a zero value
  // keeps the default for that term.
  if (DAGetOption(x.ex, KVXOPT_EXPORTBOUNDS, given, &given_size) == KVX_OK && given_size == sizeof given) {
    if (given[0] != 0) work_base = given[0];
    if (given[1] != 0) output_base = given[1];
  }
  uint64_t template_size = 0, document_size = 0;
  uint32_t size = 0;
  Template& t = x.templates[size_t(x.entries[0].tpl)];
  // Sizes that cannot be read count as 0.
  if (t.io->GetInfo(t.io, KVXIOINFO_SIZE, &size) == KVX_OK) template_size = size;
  KVXIO* doc = nullptr;
  if (DAGetHFile(x.ex, &doc) == KVX_OK && doc != nullptr && doc->GetInfo(doc, KVXIOINFO_SIZE, &size) == KVX_OK)
    document_size = size;
  template_size = std::min<uint64_t>(template_size, kMaxTemplateBytes);
  // Room for the template's text passes over every section (the built-in template's
  // repetition), up to as many as one VELMREP may make.
  uint32_t sections = 0;
  if (CHGetItemCount(x.chunker, KVXRANGE_SECTIONS, &sections) != KVX_OK) sections = 0;
  sections = std::min(sections, kMaxRepPasses);
  x.work = WorkBudget{};
  // A 1000-byte template with 3 sections gets work_base + 1000 × kWorkPerByte + 3 ×
  // kWorkPerSection.
  x.work.limit = work_base + kWorkPerByte * template_size + kWorkPerSection * sections;
  // output_written restarts at zero; replay adds to it and compares it with output_limit.
  x.output_written = 0;
  x.output_limit = output_base + kOutputPerByte * (template_size + document_size);
}

// Runs one export. It makes sure entry 0 has a template, loading with true when needed. It then
// fixes the output form, configures the writer on the root output, and sets host elements and
// limits. Next it parses the template into command lists and replays each entry into its own
// output. A parse failure or a missing style sheet link puts the error page in the document's
// place and returns that status.
KVXSTATUS run_export(Export& x) {
  if (x.entries.empty() || x.root_out == nullptr) return kIoFailed;
  if (x.entries[0].tpl < 0) {
    int tpl = -1;
    if (KVXSTATUS st = load_template(x, true, &tpl)) return st;
    x.entries[0].tpl = tpl;
  }
  if (KVXSTATUS st = output_form(x)) return st;
  x.css_mode = 0;
  x.css_entry = -1;
  KVXHANDLE ex = x.ex;
  // The option reader captures the handle by value, so it does not hold on to the Export.
  x.writer.s.getOption = [ex](uint32_t id, void* buffer, uint32_t* size) { return DAGetOption(ex, id, buffer, size); };
  x.writer.s.output = x.root_out;
  bool classes = false;
  if (KVXSTATUS st = ConfigureHtmlWriter(x.out_charset, x.out_kind, x.writer, &classes)) return st;
  // css_mode 1 means the writer uses style classes. That enables the style sheet file and the link
  // check made after parsing.
  x.css_mode = classes ? 1 : 0;
  InstallSpacerPicture(x);
  host_elements(x);
  x.cur_entry = 0;
  set_bounds(x);
  Reader& r = *x.templates[size_t(x.entries[0].tpl)].reader;
  // Parsing starts where the reader stands after loading, and that position is kept as entry 0's
  // text start.
  x.entries[0].text_start = r.tell();
  x.stack.clear();
  KVXSTATUS st = parse_template(x);
  if (st != KVX_OK) {
    uint32_t size = 0;
    Template& t = x.templates[size_t(x.err_tpl)];
    // err_pos is clamped to the template's size. The error page's own write status is ignored and
    // the parse status returned.
    if (t.io->GetInfo(t.io, KVXIOINFO_SIZE, &size) == KVX_OK && size < x.err_pos) x.err_pos = size;
    write_error_page(x, x.err_pos, st);
    return st;
  }
  // Bodies written with style classes need the template to link the style sheet.
  if (int t = x.css_mode == 1 ? template_without_css_link(x) : -1; t >= 0) {
    x.err_tpl = t;
    // The template lacking the link is shown from its start.
    reader_seek(*x.templates[size_t(t)].reader, 0);
    write_error_page(x, 0, kNoStyleSheetLink);
    return kNoStyleSheetLink;
  }
  // Clearing the flags lets the loop below skip entries that a code 205 record already wrote into
  // another entry's output.
  for (Entry& e : x.entries) e.replayed = false;
  KVXSTATUS all = KVX_OK;
  for (size_t i = 0; i < x.entries.size(); ++i)
    if (!x.entries[i].replayed) all |= replay(x, i, x.entries[i].out);
  if (all != KVX_OK) return kReplayFailed;
  // The style sheet is finished only when some page asked for it.
  if (x.css_entry >= 0)
    if (KVXSTATUS st = FinishWriter(int(x.css_mode), x.entries[size_t(x.css_entry)].out, x.writer)) return st;
  // x.cut turns an otherwise complete export into KVXERR_TRUNCATED.
  return x.cut ? KVXSTATUS(KVXERR_TRUNCATED) : KVXSTATUS(KVX_OK);
}

// Runs the export, turning std::bad_alloc into kOutOfMemory, then closes the templates. Outputs
// the entries own are closed only after success, and a failed close then becomes the result. After
// any failure, close_outputs deals with the files. The final status is kept in x->status.
KVXSTATUS export_write(uint32_t /*word*/, void* instance) {
  Export* x = export_of(instance);
  if (x == nullptr) return KVXERR_BADPARAM;
  KVXSTATUS st;
  try {
    st = run_export(*x);
  } catch (const std::bad_alloc&) {
    st = kOutOfMemory;
  }
  KVXSTATUS closing = KVX_OK;
  close_templates(*x, &closing);
  for (Entry& e : x->entries) {
    if (e.own_out && !e.closed && e.out != nullptr && st == KVX_OK) {
      e.closed = true;
      if (e.out->Close(e.out) != KVX_OK && closing == KVX_OK) closing = kIoFailed;
    }
  }
  if (st == KVX_OK) st = closing;
  if (st != KVX_OK) close_outputs(*x);
  x->status = st;
  return st;
}

// An allocation failure thrown anywhere in export_open is reported as KVXERR_NOMEMORY, after
// export_close frees whatever was built.
KVXSTATUS guarded_open(uint32_t a, const void* b, uint32_t c, KVXHANDLE d, const void* e, uint32_t f, void* g) {
  try {
    return export_open(a, b, c, d, e, f, g);
  } catch (const std::bad_alloc&) {
    export_close(0, g);
    return KVXERR_NOMEMORY;
  }
}

const uint16_t kExportIds[] = {KVXEXPORT_HTML};
// Filter description handed to the entry macro, including the instance block size and the single
// export type served.
const kvx::FilterInfo kInfo = {kDataSize, 0x19D8, 0x0190, 0x01B8, kExportIds, 1, "Oct 27 1999", __TIME__};

}  // namespace

}  // namespace pc

using pc::kInfo;
KVX_DEFINE_FILTER_ENTRY(kInfo, pc::guarded_open, pc::export_close, pc::export_write)

extern "C" {

// The 16-bit name of the output file whose IO object is file; 25 when there is none or it
// does not fit in size bytes (nothing copied then).
KVX_API KVXSTATUS BIGetLinkByHFile(KVXIO* file, uint16_t* out, uint32_t size, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || out == nullptr) return KVXERR_NOITEM;
  for (const pc::Entry& e : x->entries) {
    // The first entry with this IO object wins, and a null file never matches.
    if (e.out == file && file != nullptr) {
      // The size counts the terminator and two bytes per unit, so a 5-unit name needs at least 12
      // bytes.
      if ((e.name.size() + 1) * 2 > size) return KVXERR_NOITEM;
      for (size_t i = 0; i < e.name.size(); ++i) out[i] = e.name[i];
      out[e.name.size()] = 0;
      return KVX_OK;
    }
  }
  return KVXERR_NOITEM;
}

// The 16-bit name of the output file that holds the element nearest at or below the
// chunk id; 25 when none or it does not fit.
KVX_API KVXSTATUS BIGetLinkByElemChId(uint32_t chunk_id, uint16_t* out, uint32_t size, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || out == nullptr) return KVXERR_NOITEM;
  const pc::Entry* best = nullptr;
  // Keeps the greatest element id that is not above chunk_id, among entries with a real id and
  // their own output. Ties do not replace the current best, and the scan runs backward, so the
  // later entry wins a tie.
  for (size_t i = x->entries.size(); i-- > 0;) {
    const pc::Entry& e = x->entries[i];
    if (e.element_id == 0xFFFFFFFFu || e.element_id > chunk_id || !e.own_out) continue;
    if (best == nullptr || e.element_id > best->element_id) best = &e;
  }
  if (best == nullptr || (best->name.size() + 1) * 2 > size) return KVXERR_NOITEM;
  for (size_t i = 0; i < best->name.size(); ++i) out[i] = best->name[i];
  out[best->name.size()] = 0;
  return KVX_OK;
}

// The section type of a section word ("wp" 0 ... "ch" 8); 1576 for any other word.
KVX_API KVXSTATUS BIGetSectionTypeFromInString(const char* word, uint32_t* type) {
  // Null arguments give kUnknownSectionType without the word being read.
  if (word == nullptr || type == nullptr) return pc::kUnknownSectionType;
  return pc::section_type_from_word(word, type);
}

// The element requests over a path of count words: exists (0 or 37; first item of the
// element, the item after its range (-1 when it runs to the stream's end) and found 1
// on the way out), its anchor name (16-bit, at most 128
// characters with the terminator), and writing it into out (flags bit 31 suppresses tags,
// bit 30 anchors).
KVX_API KVXSTATUS HtmlElementExist(uint32_t count, const int32_t* path, uint32_t* first, uint32_t* end,
                                   uint32_t* found, void* instance) {
  pc::Export* x = pc::export_of(instance);
  // At most 64 path words are accepted, and a null path only with count 0.
  if (x == nullptr || (path == nullptr && count > 0) || count > 64) return KVXERR_BADPARAM;
  // Outputs get defaults before the request, so they hold defined values even when the element is
  // missing.
  if (first) *first = 0;
  if (end) *end = 0xFFFFFFFFu;
  if (found) *found = 1;
  pc::PathRec p;
  p.items.assign(path, path + count);
  // first and end are filled from element_id only when the element exists.
  KVXSTATUS st = pc::element_request(*x, p, pc::kReqExists, nullptr, 0);
  if (st == KVX_OK) {
    uint32_t e = 0xFFFFFFFFu;
    uint32_t f = pc::element_id(*x, p, &e);
    if (first) *first = f;
    if (end) *end = e;
  }
  return st;
}

KVX_API KVXSTATUS HtmlGetElementName(uint32_t count, const int32_t* path, uint16_t* name, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || name == nullptr || (path == nullptr && count > 0) || count > 64) return KVXERR_BADPARAM;
  pc::PathRec p;
  p.items.assign(path, path + count);
  KVXSTATUS st = pc::element_request(*x, p, pc::kReqName, nullptr, 0);
  // The name is cut to 127 units so that, with the terminator, it fits 128. It is copied out
  // whatever status the request returned.
  std::u16string n = pc::content(*x).name.substr(0, 127);
  for (size_t i = 0; i < n.size(); ++i) name[i] = n[i];
  name[n.size()] = 0;
  return st;
}

KVX_API KVXSTATUS HtmlHandleElement(KVXIO* out, uint32_t count, const int32_t* path, uint32_t flags,
                                    const uint32_t* /*attribute*/, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || out == nullptr || (path == nullptr && count > 0) || count > 64) return KVXERR_BADPARAM;
  pc::PathRec p;
  p.items.assign(path, path + count);
  // Only flag bits 31 and 30 are passed on to the request.
  return pc::element_request(*x, p, pc::kReqWrite, out, flags & 0xC0000000u);
}

}  // extern "C"
