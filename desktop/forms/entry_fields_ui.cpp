// The entry fields shared by the wizard and the add/edit form (see entry_fields_ui.h).
#include "desktop/forms/entry_fields_ui.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStringList>

#include <iterator>

#include "desktop/big5_qt.h"
#include "desktop/catalogue/kinds.h"
#include "desktop/path_qt.h"
#include "desktop/text_ids.h"
#include "desktop/texts.h"

namespace qm {

DocumentTypeBoxes DocumentTypeBoxes::Make(QWidget* parent) {
  DocumentTypeBoxes b;
  // The slots follow the kinds' table order; the loop stops at whichever of the table and these
  // eight slots ends first, so a kind past the eighth gets no box.
  QCheckBox** place[] = {&b.txt, &b.htm, &b.pgx, &b.doc, &b.xls, &b.ppt, &b.pdf, &b.rtf};
  const auto kinds = document_type_kinds();
  for (size_t i = 0; i < kinds.size() && i < std::size(place); ++i) {
    // The caption names the extensions the box stands for ("Word (doc, dot, docx, odt)"),
    // unless it names them itself ("PDF").
    const QString caption = utf8_to_qstring(load_text(kinds[i].caption));
    QStringList extensions;
    // named holds only while every extension occurs somewhere in the caption, ignoring case: "PDF"
    // with the extension "pdf" stays as it is, while "Word" with "doc" gains the list in brackets.
    // A kind with no extensions keeps its bare caption and gets an empty tooltip.
    bool named = true;
    for (const std::string& e : document_type_extensions(kinds[i])) {
      extensions << QString::fromStdString(e);
      named = named && caption.contains(extensions.back(), Qt::CaseInsensitive);
    }
    const QString list = extensions.join(QStringLiteral(", "));
    *place[i] = new QCheckBox(named ? caption : caption + QStringLiteral(" (") + list + QLatin1Char(')'), parent);
    (*place[i])->setToolTip(list);
  }
  return b;
}

bool DocumentTypeBoxes::AnyChecked() const {
  for (QCheckBox* b : all())
    if (b->isChecked()) return true;
  return false;
}

void DocumentTypeBoxes::SetAll(bool checked) const {
  for (QCheckBox* b : all()) b->setChecked(checked);
}

// Read and Show map each box to the field of the same name and dereference every pointer, so they
// need the boxes from Make.
void DocumentTypeBoxes::Read(DatabaseEntryFields& f) const {
  f.txt = txt->isChecked();
  f.htm = htm->isChecked();
  f.pgx = pgx->isChecked();
  f.doc = doc->isChecked();
  f.xls = xls->isChecked();
  f.ppt = ppt->isChecked();
  f.pdf = pdf->isChecked();
  f.rtf = rtf->isChecked();
}

void DocumentTypeBoxes::Show(const DatabaseEntryFields& f) const {
  txt->setChecked(f.txt);
  htm->setChecked(f.htm);
  pgx->setChecked(f.pgx);
  doc->setChecked(f.doc);
  xls->setChecked(f.xls);
  ppt->setChecked(f.ppt);
  pdf->setChecked(f.pdf);
  rtf->setChecked(f.rtf);
}

std::string EditBytes(const QLineEdit* edit) {
  std::string out;
  qstring_to_big5(edit->text(), out);
  return out;
}

// The name goes through Big5 while both folders go through path_edit_bytes, so the two kinds of
// text keep different encodings; other_ext is stored as given.
DatabaseEntryFields DocumentEntryFields(const QLineEdit* name, const QLineEdit* folder,
                                        const QLineEdit* index_folder, const DocumentTypeBoxes& types,
                                        const std::string& other_ext) {
  DatabaseEntryFields f;
  f.name = EditBytes(name);
  f.doc_folder = path_edit_bytes(folder);
  f.index_folder = path_edit_bytes(index_folder);
  types.Read(f);
  f.other_ext = other_ext;
  return f;
}

}  // namespace qm
