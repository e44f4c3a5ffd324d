// Content decoders of mail: base64, quoted-printable, uuencoded lines and BinHex 4.0.
// Each takes the encoded text and gives the decoded bytes, or nothing (false) when the
// text cannot be decoded. Used by the message parser (message.cpp) for bodies and parts,
// and by the header decoder (header.cpp) for encoded words.
#pragma once
#include <string>
#include <string_view>

namespace qm::mail {

// Standard alphabet, read as mailers and Python's email package read it: characters
// outside the alphabet (line ends, damage in transit) are passed over; "=" after the third
// character of a group, or "==" after the second, ends the group with the bytes it holds
// and decoding goes on with a new group (pieces encoded apart and joined); any other "="
// (extra padding, a stray one) is passed over. A group cut off by the end gives the bytes
// its characters hold. Always true.
bool base64_decode(std::string_view text, std::string& out);

// Whether a text labelled base64 is base64 at all: at most one character in sixteen
// (line ends not counted) is outside the alphabet and "=". A text with blanks and
// punctuation in its lines is plain text under a wrong label, read as it stands.
bool looks_like_base64(std::string_view text);

// "=" and two hexadecimal digits (either case) give that byte; "=" before a line end is a
// soft break and goes; an "=" without two digits is kept as it stands and decoding goes
// on. Blanks and tabs directly before a line end are dropped. "_" stays "_" (the header
// decoder makes it a blank in encoded words first).
std::string quoted_printable_decode(std::string_view text);

// uuencoded lines (no "begin" line): each line's first character gives its byte count,
// every four characters give three bytes; a line "end" (any case) ends the data. A line
// shorter than its count requires gives the whole bytes it holds and ends the data, with
// *cut set (the file was cut there); so do the end of the text without an "end" line
// for the caller that looks for one. Always true.
bool uu_decode_lines(std::string_view text, std::string& out, bool* cut = nullptr);

// The data fork of a BinHex 4.0 text ("(This file must be converted with BinHex 4.0)",
// then ":" and the encoded stream). False when the text is not BinHex or its header
// check fails; the data length is clamped to the decoded bytes.
bool binhex_decode(std::string_view text, std::string& out, std::string* name = nullptr);

}  // namespace qm::mail
