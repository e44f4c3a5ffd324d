// The XLSX reader: a SpreadsheetML package through ZipPackage and libxml2. The workbook's
// sheets in order (through its relationships), each an ss section with the workbook's
// date system (1900 with the leap-day flag, or 1904); cells by their references: shared
// strings (rich runs joined, phonetic runs left out), inline strings, formula strings,
// booleans and errors as text; numbers as data values in the number format of their cell
// style (built-in format ids and the workbook's own codes, compiled to format items).
// Packages locked with a password are refused with KVXERR_ENCRYPTED.
//
// Cost: each part is read whole (ZipPackage: at most 64 MB inflated) and parsed once; the
// worksheets, the parts that grow with the data, are parsed as a stream (libxml2's SAX
// callbacks) with no tree of them in memory, so a sheet costs its XML bytes and the
// cells the sheet writer keeps (a libxml2 tree took some 500 bytes a cell on top); a cell
// costs what the sheet writer's bound gives it (sheet_writer.h), whatever row and column
// its reference names, so time and memory stay linear in the parts' XML. Shared strings
// past kMaxSharedStrings are left out and the document is marked cut.
#include <libxml/parser.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filters/framework/readers/office_common.h"
#include "filters/framework/readers/reader.h"
#include "filters/framework/readers/sheet_writer.h"
#include "filters/framework/readers/xls_formats.h"
#include "filters/framework/readers/zip_package.h"

namespace kvx::readers {

namespace {

constexpr size_t kMaxSharedStrings = 1u << 22;

// "B12" -> row 11, column 1; false for anything else.
bool cell_ref(const std::string& ref, uint32_t& row, uint32_t& col) {
  size_t i = 0;
  uint64_t c = 0, r = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && i < 3)
    c = c * 26 + uint64_t(std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
  if (c == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(ref[i])) || r > 10000000) return false;
    r = r * 10 + uint64_t(ref[i] - '0');
  }
  if (r == 0) return false;
  row = uint32_t(r - 1);
  col = uint32_t(c - 1);
  return true;
}

// Text of a string item: its t children, or those of its runs; phonetic runs left out.
std::string string_item(const xmlNode* si) {
  std::string out;
  for (const xmlNode* c = si->children; c; c = c->next) {
    if (xml_is(c, "t")) out += xml_text(c);
    else if (xml_is(c, "r"))
      if (const xmlNode* t = xml_child(c, "t")) out += xml_text(t);
  }
  return out;
}

bool parse_double(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}

class XlsxReader : public OfficeReader<SheetWriter> {
 public:
  using OfficeReader::OfficeReader;

  KVXSTATUS run() {
    XmlDoc wb;
    if (const KVXSTATUS st = read_main_part(zip_, "xl/workbook.xml", wb); st != KVX_OK) return st;
    targets_ = read_relationships(zip_, "xl/_rels/workbook.xml.rels");
    if (!load_shared_strings()) w_.cut("shared strings past 4194304 left out");
    load_styles();
    xmlNode* root = xmlDocGetRootElement(wb.get());
    uint32_t base = kDateBase1900, flags = kDateFlagLeapDay;
    if (xmlNode* pr = xml_child(root, "workbookPr")) {
      std::string v = xml_attr(pr, "date1904");
      if (v == "1" || v == "true") base = kDateBase1904, flags = 0;
    }
    xmlNode* sheets = xml_child(root, "sheets");
    for (xmlNode* s = sheets ? sheets->children : nullptr; s; s = s->next) {
      if (!xml_is(s, "sheet")) continue;
      auto it = targets_.find(xml_attr(s, "id"));
      if (it == targets_.end()) continue;
      std::string path = it->second;
      path = path.starts_with("/") ? path.substr(1) : "xl/" + path;
      std::string bytes;
      KVXSTATUS part = zip_.read(path, bytes);
      if (part == KVXERR_ENCRYPTED) return part;
      w_.begin(utf16(xml_attr(s, "name")), base, flags);
      if (part == KVX_OK) sheet(bytes);
      if (!w_.end()) break;
    }
    return w_.sheets() > 0 ? KVX_OK : KVXERR_BADFORMAT;
  }

 private:
  // False when strings past the limit were left out.
  bool load_shared_strings() {
    if (XmlDoc d = read_xml_part(zip_, "xl/sharedStrings.xml"))
      for (xmlNode* si = xmlDocGetRootElement(d.get())->children; si; si = si->next) {
        if (!xml_is(si, "si")) continue;
        if (strings_.size() == kMaxSharedStrings) return false;
        strings_.push_back(utf16(string_item(si)));
      }
    return true;
  }

  // Cell styles (cellXfs) to their number format codes.
  void load_styles() {
    XmlDoc d = read_xml_part(zip_, "xl/styles.xml");
    if (!d) return;
    xmlNode* root = xmlDocGetRootElement(d.get());
    std::map<uint32_t, std::string> custom;
    if (xmlNode* fmts = xml_child(root, "numFmts"))
      for (xmlNode* f = fmts->children; f; f = f->next)
        if (xml_is(f, "numFmt")) custom[uint32_t(std::strtoul(xml_attr(f, "numFmtId").c_str(), nullptr, 10))] =
            xml_attr(f, "formatCode");
    if (xmlNode* xfs = xml_child(root, "cellXfs"))
      for (xmlNode* xf = xfs->children; xf && style_codes_.size() < 65536; xf = xf->next) {
        if (!xml_is(xf, "xf")) continue;
        uint32_t id = uint32_t(std::strtoul(xml_attr(xf, "numFmtId").c_str(), nullptr, 10));
        auto it = custom.find(id);
        style_codes_.push_back(it != custom.end() ? it->second
                                                  : builtin_excel_format(id));
      }
  }

  // One worksheet part, streamed: rows of the first sheetData under the root and their
  // cells, each cell handed to cell() at its end tag.
  void sheet(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return;
    SheetStream s(*this);
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = SheetStream::start;
    sax.endElementNs = SheetStream::end;
    sax.characters = SheetStream::characters;
    sax.cdataBlock = SheetStream::characters;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(
        xmlCreatePushParserCtxt(&sax, &s, nullptr, 0, nullptr), &xmlFreeParserCtxt);
    if (!ctxt) return;
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseChunk(ctxt.get(), bytes.data(), int(bytes.size()), 1);
  }

  // The parts of a cell as the stream gathers them.
  struct CellParts {
    std::string ref, type, style, value, inline_text;
    bool has_value = false, has_inline = false;
  };

  // The state of one worksheet's stream: the open elements (what each is to the sheet),
  // the row and column that an element without a reference takes, and the cell being read.
  struct SheetStream {
    enum Kind : uint8_t { kOther, kRoot, kSheetData, kRow, kCell, kValue, kInline, kInlineRun, kText };
    explicit SheetStream(XlsxReader& r) : reader(r) {}
    XlsxReader& reader;
    std::vector<Kind> open;
    bool data_seen = false;  // only the first sheetData counts
    uint32_t next_row = 0, row = 0, next_col = 0;
    CellParts cell;
    bool run_text_seen = false;  // the current run of an inline string has its text
    int capture_depth = -1;      // text below this depth goes to capture
    std::string* capture = nullptr;

    static std::string attr(int n, const xmlChar** attrs, const char* local) {
      for (int i = 0; i < n; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(attrs[5 * i]), local) == 0)
          return std::string(reinterpret_cast<const char*>(attrs[5 * i + 3]),
                             reinterpret_cast<const char*>(attrs[5 * i + 4]));
      return {};
    }

    static void start(void* ctx, const xmlChar* local_name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                      int n, int, const xmlChar** attrs) {
      auto& s = *static_cast<SheetStream*>(ctx);
      const char* local = reinterpret_cast<const char*>(local_name);
      const Kind parent = s.open.empty() ? kOther : s.open.back();
      Kind k = kOther;
      if (s.open.empty()) {
        k = kRoot;
      } else if (parent == kRoot && !s.data_seen && std::strcmp(local, "sheetData") == 0) {
        k = kSheetData;
        s.data_seen = true;
      } else if (parent == kSheetData && std::strcmp(local, "row") == 0) {
        k = kRow;
        s.row = s.next_row;
        std::string rn = attr(n, attrs, "r");
        if (!rn.empty() && rn.size() < 9) s.row = uint32_t(std::max(1L, std::atol(rn.c_str())) - 1);
        s.next_row = s.row + 1;
        s.next_col = 0;
      } else if (parent == kRow && std::strcmp(local, "c") == 0) {
        k = kCell;
        s.cell = CellParts{};
        s.cell.ref = attr(n, attrs, "r");
        s.cell.type = attr(n, attrs, "t");
        s.cell.style = attr(n, attrs, "s");
      } else if (parent == kCell && !s.cell.has_value && std::strcmp(local, "v") == 0) {
        k = kValue;
        s.cell.has_value = true;
        s.start_capture(&s.cell.value);
      } else if (parent == kCell && !s.cell.has_inline && std::strcmp(local, "is") == 0) {
        k = kInline;
        s.cell.has_inline = true;
      } else if (parent == kInline && std::strcmp(local, "t") == 0) {
        k = kText;
        s.start_capture(&s.cell.inline_text);
      } else if (parent == kInline && std::strcmp(local, "r") == 0) {
        k = kInlineRun;
        s.run_text_seen = false;
      } else if (parent == kInlineRun && !s.run_text_seen && std::strcmp(local, "t") == 0) {
        k = kText;
        s.run_text_seen = true;
        s.start_capture(&s.cell.inline_text);
      }
      s.open.push_back(k);
    }

    void start_capture(std::string* to) {
      if (capture != nullptr) return;  // already inside a captured element
      capture = to;
      capture_depth = int(open.size());
    }

    static void end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
      auto& s = *static_cast<SheetStream*>(ctx);
      if (s.open.empty()) return;
      const Kind k = s.open.back();
      s.open.pop_back();
      if (s.capture != nullptr && int(s.open.size()) == s.capture_depth) s.capture = nullptr;
      if (k == kCell) {
        uint32_t rr = s.row, cc = s.next_col;
        if (!s.cell.ref.empty() && !cell_ref(s.cell.ref, rr, cc)) return;
        s.next_col = cc + 1;
        s.reader.cell(s.cell, rr, cc);
      }
    }

    static void characters(void* ctx, const xmlChar* text, int len) {
      auto& s = *static_cast<SheetStream*>(ctx);
      if (s.capture != nullptr && len > 0) s.capture->append(reinterpret_cast<const char*>(text), size_t(len));
    }
  };

  void cell(const CellParts& c, uint32_t row, uint32_t col) {
    const std::string& type = c.type;
    const std::string& value = c.value;
    SheetCell out;
    if (type == "s") {
      size_t k = size_t(std::strtoul(value.c_str(), nullptr, 10));
      if (value.empty() || k >= strings_.size()) return;
      out.text = strings_[k];
    } else if (type == "inlineStr") {
      if (c.has_inline) out.text = utf16(c.inline_text);
    } else if (type == "str" || type == "e" || type == "d") {
      out.text = utf16(value);
    } else if (type == "b") {
      out.text = utf16(value == "1" ? "TRUE" : "FALSE");
    } else {
      if (!parse_double(value, out.value)) return;
      out.number = true;
      size_t style = c.style.empty() ? 0 : size_t(std::strtoul(c.style.c_str(), nullptr, 10));
      if (style < style_codes_.size()) out.format = format_number(style_codes_[style]);
    }
    if (!out.number && type != "e" && type != "b" && !c.style.empty()) {
      // A text cell in a format with a text section shows through it.
      size_t style = size_t(std::strtoul(c.style.c_str(), nullptr, 10));
      if (style < style_codes_.size()) out.text = apply_text_section(compiled(style_codes_[style]), out.text);
    }
    w_.set(row, col, std::move(out));
  }

  const NumberFormat& compiled(const std::string& code) {
    auto it = compiled_.find(code);
    if (it == compiled_.end()) it = compiled_.emplace(code, compile_excel_format(code)).first;
    return it->second;
  }
  uint32_t format_number(const std::string& code) { return w_.format(compiled(code)); }

  std::map<std::string, std::string> targets_;
  std::vector<std::vector<uint16_t>> strings_;
  std::vector<std::string> style_codes_;
  std::map<std::string, NumberFormat> compiled_;
};

}  // namespace

KVXSTATUS read_xlsx(std::string_view bytes, ChunkBuilder& out) {
  return read_office_package<XlsxReader>(bytes, OfficePackage::kOoxml, out);
}

}  // namespace kvx::readers
