// The plain text of numeric sheet cells (see sheet_text.h): format groups read into the
// formatter's item lists as they go by, cells remembered until their data value comes,
// then formatted as the page formats them.
#include "filters/framework/sheet_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filters/framework/kvx_strings.h"
#include "filters/framework/readers/text_decode.h"
#include "filters/sheet_numbers/locales.h"
#include "filters/sheet_numbers/number_format.h"

namespace kvx {

namespace {

constexpr uint32_t kFormatGroup = 0xA0100000u, kFormatSectionGroup = 0x20130000u;
constexpr uint32_t kElementItem = 24, kColourItem = 60, kConditionItem = 128, kSectionEnd = 68;
constexpr uint32_t kSheetCell = 0x46, kNumberCell = 0x48, kDatabaseField = 0x4A, kEmptyRun = 0x57;
constexpr uint32_t kDisplayFormatItem = 83;
constexpr uint32_t kMaxSections = 64, kMaxSectionItems = 4096;

// The framework's texts: the running locale's names, the others (English) as they are.
std::u16string locale_text(pc::SheetLocale locale, uint32_t id) {
  std::u16string s = pc::LocaleName(locale, id);
  if (!s.empty()) return s;
  for (char c : framework_text(id)) s.push_back(char16_t(static_cast<unsigned char>(c)));
  return s;
}


}  // namespace

std::string shortest_number(double v) {
  char buf[40];
  // Tries precisions from 1 up and keeps the first text that strtod reads back equal to v; 0.1
  // stops at "%.1g" = "0.1". NaN never compares equal, so it ends with the precision-17 text.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

SheetValueText::SheetValueText(const ChunkModel& m) : m_(m) {
  const pc::SheetLocale locale = pc::LocaleFromEnvironment();
  context_.locale = locale;
  context_.formats = pc::LocaleFormats(locale);
  context_.texts = [locale](uint32_t id) { return locale_text(locale, id); };
}

bool SheetValueText::data_value(uint32_t unit, double& v) const {
  // A values unit holds a double only when its word 0 is 1; words 2 and 3 are its low and high
  // halves, bit-copied into v.
  if (unit >= m_.unit_count(KVXRANGE_VALUES) || m_.word(KVXRANGE_VALUES, unit, 0) != 1) return false;
  uint64_t bits = uint64_t(m_.word(KVXRANGE_VALUES, unit, 2)) | uint64_t(m_.word(KVXRANGE_VALUES, unit, 3)) << 32;
  std::memcpy(&v, &bits, 8);
  return true;
}

void SheetValueText::item(uint32_t i, uint32_t kind, uint32_t a, uint32_t b, uint32_t c, std::string& out) {
  const auto& sections = m_.sections();
  bool moved = false;
  while (section_ < sections.size() && i >= sections[section_].end_index) ++section_, moved = true;
  // Each section starts with no formats and no waiting cell, and takes its date base and flags
  // from words 4 and 5 of its section record.
  if (moved || i == 0) {
    // A sheet's format numbers are its own; its dates count from its own base.
    formats_.clear();
    pending_ = false;
    format_depth_ = 0;
    format_section_ = nullptr;
    date_base_ = section_ < sections.size() ? m_.word(KVXRANGE_SECTIONS, uint32_t(section_), 4) : 0;
    date_flags_ = section_ < sections.size() ? m_.word(KVXRANGE_SECTIONS, uint32_t(section_), 5) : 0;
  }
  // A format group's b is its format number; opening it again replaces the format read earlier
  // under that number.
  if (format_depth_ == 0 && kind == KVXITEM_GROUPOPEN && a == kFormatGroup) {
    format_depth_ = 1;
    formats_[b] = pc::FormatSections{};
    format_ = b;
    return;
  }
  if (format_depth_ > 0) {
    pc::FormatSections& f = formats_[format_];
    if (kind == KVXITEM_GROUPOPEN) {
      ++format_depth_;
      format_section_ = nullptr;
      // Only groups directly inside the format group, with b from 1 to kMaxSections, become
      // sections, b counting from 1. For b = 3 in an empty format, sections 0 and 1 are left empty
      // and section 2 is read afresh.
      if (format_depth_ == 2 && a == kFormatSectionGroup && b >= 1 && b <= kMaxSections) {
        if (f.size() < b) f.resize(b);
        format_section_ = &f[b - 1];
        format_section_->clear();
      }
    } else if (kind == KVXITEM_GROUPCLOSE) {
      // Closing a section group marks its end with a kSectionEnd item.
      if (format_depth_ == 2 && format_section_) format_section_->push_back(pc::FormatItem{kSectionEnd, 0, 0, {}});
      format_section_ = nullptr;
      --format_depth_;
    } else if (format_section_ && format_depth_ == 2 && format_section_->size() < kMaxSectionItems) {
      pc::FormatItem it{kind, a, b, {}};
      it.field3 = c;
      if (kind == KVXITEM_TEXT) {
        // Only Unicode runs are kept, read as little-endian pairs and cut short at the end of the
        // text range.
        if (a != KVXCS_UNICODE) return;
        const std::vector<uint8_t>& text = m_.bytes(KVXRANGE_TEXT);
        for (uint32_t k = 0; k < c && uint64_t(b) + k < m_.unit_count(KVXRANGE_TEXT); ++k)
          it.text.push_back(char16_t(text[size_t(b + k) * 2] | text[size_t(b + k) * 2 + 1] << 8));
      } else if (kind == KVXITEM_DATAVALUE) {
        // A data value that is missing formats as 0.
        if (!data_value(a, it.number)) it.number = 0;
      } else if (kind != kElementItem && kind != kColourItem && kind != kConditionItem) {
        return;
      }
      format_section_->push_back(std::move(it));
    }
    return;
  }
  // Every cell kind starts a new cell and drops the last cell's display type. Only the sheet,
  // number and database kinds wait for a value, and only a number cell carries a format number, in
  // c.
  if ((kind >= kSheetCell && kind <= kDatabaseField) || kind == kEmptyRun) {
    pending_ = kind == kSheetCell || kind == kNumberCell || kind == kDatabaseField;
    pending_format_ = kind == kNumberCell ? c : 0;
    display_word_ = display_flags_ = 0;
  } else if (kind == kDisplayFormatItem && pending_) {
    display_word_ = a;
    display_flags_ = b;
  } else if (kind == KVXITEM_DATAVALUE && pending_) {
    // Only the first data value after a cell is formatted.
    pending_ = false;
    double v;
    if (!data_value(a, v)) return;
    uint32_t colour = 0;
    std::u16string text;
    if (pending_format_ != 0) {
      auto it = formats_.find(pending_format_);
      const pc::FormatSections* format = it == formats_.end() ? nullptr : &it->second;
      // A condition that names another format: that format's first section.
      pc::FormatSectionResolver other = [this](uint32_t target, bool) -> const std::vector<pc::FormatItem>* {
        auto t = formats_.find(target);
        return t == formats_.end() || t->second.empty() || t->second[0].empty() ? nullptr : &t->second[0];
      };
      text = pc::FormatSheetValue(format, other, v, double(date_base_), date_flags_, &colour, context_);
    } else {
      text = pc::FUFormatNumber35(display_word_, display_flags_, v, double(date_base_), date_flags_, &colour, 256,
                                  context_);
    }
    // Characters that can't be written in UTF-8 become "?".
    readers::append_utf16_as_utf8(text, out, U'?');
  }
}

}  // namespace kvx
