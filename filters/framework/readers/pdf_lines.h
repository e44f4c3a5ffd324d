// Words that a PDF's typesetter broke at a line end with a hyphen, put together again in
// the page text that poppler lays out physically (pdf_extract.cpp; columns side by side,
// blanks for the space between them). pdf_reader.cpp calls it on the whole document's
// pages before it writes their lines as paragraphs.
#pragma once
#include <string>
#include <vector>

namespace kvx::readers {

// One page: its lines, without their line ends, in UTF-16.
using PdfPage = std::vector<std::u16string>;

// For each line (or column of a line: text followed by three or more blanks) that ends in
// letters and a hyphen (-, U+2010, or the soft hyphen U+00AD) whose continuation is the
// word at the same column of the next line, on the same page, starting with a letter, the
// continuation moves up behind the hyphen's letters and leaves blanks where it stood. The
// document's own text decides how the two halves are written:
//   - a soft hyphen, or the joined word found elsewhere: joined ("deliberately");
//   - the hyphenated form found elsewhere within a line, or a lower-case letter before an
//     upper-case one ("non-GNU"): kept hyphenated ("command-line");
//   - both halves words of their own elsewhere: the joined word, then the hyphenated form
//     ("perform per-form"), so the word and its parts are found;
//   - otherwise joined when the document's other breaks show that it hyphenates words
//     (more of them joined than kept), else both forms as above.
// Digits, Chinese text and other signs on either side leave the break as it is.
void join_broken_words(std::vector<PdfPage>& pages);

}  // namespace kvx::readers
