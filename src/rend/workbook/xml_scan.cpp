// The tokenizer of XmlScanner: tags, text runs and CDATA sections, checked as strictly as expat
// checks them. Whatever is not plainly in the subset it takes is kUnsupported, never guessed.
#include "workbook/xml_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ascii.h"
#include "core/utf8.h"

namespace rend {
namespace {

// Character classes of single bytes.
enum : std::uint8_t {
  kNameStart = 1,        // A-Z a-z _ :
  kNameChar = 2,         // name start, 0-9 . -
  kSpace = 4,            // space, tab, CR, LF
  kTextPlain = 8,        // taken as is in character data
  kCdataPlain = 16,      // taken as is in a CDATA section
  kAttributePlain = 32,  // taken as is in an attribute value
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int ch = 0x20; ch < 0x80; ++ch) {
    classes[ch] = kTextPlain | kCdataPlain | kAttributePlain;
  }
  // Tab and LF stay in text; in attribute values they become spaces. CR is a line end to
  // normalise everywhere.
  classes['\t'] = classes['\n'] = kTextPlain | kCdataPlain;
  classes['&'] = kCdataPlain;
  classes[']'] = kCdataPlain | kAttributePlain;  // "]]>" may not appear in text
  classes['<'] = kCdataPlain;
  for (const char ch : {' ', '\t', '\r', '\n'}) classes[static_cast<unsigned char>(ch)] |= kSpace;
  for (int ch = 'a'; ch <= 'z'; ++ch) classes[ch] |= kNameStart | kNameChar;
  for (int ch = 'A'; ch <= 'Z'; ++ch) classes[ch] |= kNameStart | kNameChar;
  for (int ch = '0'; ch <= '9'; ++ch) classes[ch] |= kNameChar;
  for (const char ch : {'_', ':'})
    classes[static_cast<unsigned char>(ch)] |= kNameStart | kNameChar;
  for (const char ch : {'.', '-'}) classes[static_cast<unsigned char>(ch)] |= kNameChar;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDeclarationStart = "<?xml";
constexpr std::string_view kCdataStart = "<![CDATA[";
constexpr std::string_view kCdataEnd = "]]>";
constexpr std::string_view kCommentStart = "<!--";

bool has(char ch, std::uint8_t mask) {
  return (kClasses[static_cast<unsigned char>(ch)] & mask) != 0;
}

// The length of the multi-byte UTF-8 sequence at raw[pos] when it is well formed and an XML
// character (no surrogates, no U+FFFE or U+FFFF), else 0. ASCII (here only control characters
// reach this) gives 0.
std::size_t utf8_char_length(std::string_view raw, std::size_t pos) {
  if (static_cast<unsigned char>(raw[pos]) < 0x80) return 0;
  const std::size_t length = utf8_sequence_length(raw, pos);
  // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
  if (length == 3 && raw[pos] == '\xEF' && raw[pos + 1] == '\xBF' &&
      static_cast<unsigned char>(raw[pos + 2]) >= 0xBE) {
    return 0;
  }
  return length;
}

bool is_xml_char(std::uint32_t code_point) {
  return code_point == 0x9 || code_point == 0xA || code_point == 0xD ||
         (code_point >= 0x20 && code_point <= 0xD7FF) ||
         (code_point >= 0xE000 && code_point <= 0xFFFD) ||
         (code_point >= 0x10000 && code_point <= 0x10FFFF);
}

int digit_value(char ch, int base) {
  const int value = hex_digit_value(ch);
  return value < base ? value : -1;
}

struct NamedEntity {
  std::string_view name;
  char value;
};
constexpr NamedEntity kNamedEntities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};

// The position of the first `byte` at or after `pos`, or npos. Most runs looked through are a few
// bytes long (a cell value, an attribute value): those without a library call.
std::size_t find_byte(std::string_view input, std::size_t pos, char byte) {
  constexpr std::size_t kShortRun = 32;
  const std::size_t short_end = std::min(input.size(), pos + kShortRun);
  for (; pos < short_end; ++pos) {
    if (input[pos] == byte) return pos;
  }
  if (pos >= input.size()) return std::string_view::npos;
  const void* found = std::memchr(input.data() + pos, byte, input.size() - pos);
  return found == nullptr
             ? std::string_view::npos
             : static_cast<std::size_t>(static_cast<const char*>(found) - input.data());
}

// Names are short ("c", "r", "sheetData"): compared without a library call.
bool same_name(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t idx = 0; idx < left.size(); ++idx) {
    if (left[idx] != right[idx]) return false;
  }
  return true;
}

bool all_plain(std::string_view raw, std::uint8_t plain) {
  for (const char ch : raw) {
    if (!has(ch, plain)) return false;
  }
  return true;
}

std::size_t skip_spaces(std::string_view input, std::size_t pos) {
  while (pos < input.size() && has(input[pos], kSpace)) ++pos;
  return pos;
}

std::size_t skip_name(std::string_view input, std::size_t pos) {
  if (pos >= input.size() || !has(input[pos], kNameStart)) return pos;
  ++pos;
  while (pos < input.size() && has(input[pos], kNameChar)) ++pos;
  return pos;
}

}  // namespace

bool XmlScanner::append_reference(std::string_view raw, std::size_t& pos, std::string& out) {
  const std::size_t semicolon = raw.find(';', pos + 1);
  if (semicolon == std::string_view::npos) return false;
  std::string_view body = raw.substr(pos + 1, semicolon - pos - 1);
  pos = semicolon + 1;
  if (!body.starts_with('#')) {
    for (const NamedEntity& entity : kNamedEntities) {
      if (entity.name == body) {
        out.push_back(entity.value);
        return true;
      }
    }
    return false;  // no other entity exists without a document type declaration
  }
  body.remove_prefix(1);
  int base = 10;
  if (body.starts_with('x')) {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty()) return false;
  std::uint32_t code_point = 0;
  for (const char ch : body) {
    const int digit = digit_value(ch, base);
    if (digit < 0) return false;
    code_point = code_point * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (code_point > 0x10FFFF) return false;
  }
  if (!is_xml_char(code_point)) return false;
  append_utf8(out, static_cast<char32_t>(code_point));
  return true;
}

bool XmlScanner::decode_text(std::string_view raw, Context context, std::string_view& out) {
  const std::uint8_t plain = context == Context::kCdata ? kCdataPlain : kTextPlain;
  if (all_plain(raw, plain)) {  // the common case: nothing to decode
    out = raw;
    return true;
  }
  text_.clear();
  if (!decode_into(raw, context, text_)) return false;
  out = text_;
  return true;
}

bool XmlScanner::decode_into(std::string_view raw, Context context, std::string& out) {
  const std::uint8_t plain = context == Context::kCdata       ? kCdataPlain
                             : context == Context::kAttribute ? kAttributePlain
                                                              : kTextPlain;
  // A line end (CR LF, CR or LF) is one LF in text, and one space in an attribute value, where a
  // tab is a space too.
  const char line_end = context == Context::kAttribute ? ' ' : '\n';
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t run_start = pos;
    while (pos < raw.size() && has(raw[pos], plain)) ++pos;
    out.append(raw.substr(run_start, pos - run_start));
    if (pos == raw.size()) break;
    const char ch = raw[pos];
    if (ch == '&') {
      if (!append_reference(raw, pos, out)) return false;
    } else if (ch == '\r' || ch == '\n' || ch == '\t') {
      out.push_back(line_end);
      ++pos;
      if (ch == '\r' && pos < raw.size() && raw[pos] == '\n') ++pos;
    } else if (ch == ']') {  // in text, where "]]>" may not appear
      if (raw.substr(pos).starts_with(kCdataEnd)) return false;
      out.push_back(ch);
      ++pos;
    } else if (ch == '<') {  // in an attribute value
      return false;
    } else {
      const std::size_t length = utf8_char_length(raw, pos);
      if (length == 0) return false;  // a control character or broken UTF-8
      out.append(raw.substr(pos, length));
      pos += length;
    }
  }
  return true;
}

// A name no tag can have: the element a fragment stands in.
constexpr std::string_view kFragmentRoot = "\x01";

void XmlScanner::begin_fragment() {
  at_start_ = false;
  open_starts_.push_back(open_names_.size());
  open_names_.append(kFragmentRoot);
}

bool XmlScanner::fragment_complete() const {
  return status_ == ScanStatus::kScanning && pending_ == "<" && open_starts_.size() == 1 &&
         open_names_ == kFragmentRoot;
}

bool XmlScanner::in_content_of(std::string_view local) const {
  if (status_ != ScanStatus::kScanning || open_starts_.empty() ||
      pending_.find('<') != std::string::npos) {
    return false;
  }
  return local_name(std::string_view(open_names_).substr(open_starts_.back())) == local;
}

XmlScanner::Token XmlScanner::next() {
  Token token = next_token();
  if (token.kind == TokenKind::kNeedMore && input_.size() - pos_ > kMaxToken) {
    token.kind = TokenKind::kUnsupported;
  }
  return token;
}

XmlScanner::Token XmlScanner::next_token() {
  Token token;
  if (open_starts_.empty() && !skip_prolog(token)) return token;
  while (true) {  // until a token that makes an event
    if (pos_ >= input_.size()) return token;
    if (input_[pos_] != '<') return text();
    if (pos_ + 2 >= input_.size()) return token;  // every tag has three bytes at least
    switch (input_[pos_ + 1]) {
      case '/':
        return end_tag();
      case '!':
        if (input_[pos_ + 2] != '-') return cdata();
        if (!skip_comment(token)) return token;
        break;
      case '?':  // a processing instruction
        token.kind = TokenKind::kUnsupported;
        return token;
      default:
        return start_tag();
    }
  }
}

bool XmlScanner::skip_comment(Token& token) {
  const std::string_view rest = input_.substr(pos_);
  token.kind = TokenKind::kUnsupported;
  if (rest.size() < kCommentStart.size()) {
    if (kCommentStart.starts_with(rest)) token.kind = TokenKind::kNeedMore;
    return false;
  }
  if (!rest.starts_with(kCommentStart)) return false;  // a document type declaration
  // The first "--" must end the comment: "--" inside one, or "--->", is not allowed.
  const std::size_t dashes = rest.find("--", kCommentStart.size());
  if (dashes == std::string_view::npos || dashes + 2 >= rest.size()) {
    token.kind = TokenKind::kNeedMore;
    return false;
  }
  if (rest[dashes + 2] != '>') return false;
  const std::string_view content = rest.substr(kCommentStart.size(), dashes - kCommentStart.size());
  if (!all_plain(content, kCdataPlain)) {  // the characters are checked as in CDATA
    text_.clear();
    if (!decode_into(content, Context::kCdata, text_)) return false;
  }
  pos_ += dashes + 3;
  token.kind = TokenKind::kNeedMore;
  return true;
}

bool XmlScanner::skip_prolog(Token& token) {
  token.kind = TokenKind::kNeedMore;
  std::string_view rest = input_.substr(pos_);
  if (at_start_) {
    if (rest.size() < kDeclarationStart.size() + 1 &&
        (kByteOrderMark.starts_with(rest) || kDeclarationStart.starts_with(rest))) {
      return false;  // too little to tell yet
    }
    if (rest.starts_with(kByteOrderMark) && !bom_seen_) {
      bom_seen_ = true;
      pos_ += kByteOrderMark.size();
      return skip_prolog(token);
    }
    if (rest.starts_with("<?")) {
      const std::size_t end = rest.find("?>");
      if (end == std::string_view::npos) return false;
      if (!xml_declaration(pos_ + end)) {
        token.kind = TokenKind::kUnsupported;
        return false;
      }
      pos_ += end + 2;
    }
    at_start_ = false;
  }
  while (true) {
    pos_ = skip_spaces(input_, pos_);
    if (pos_ + 1 >= input_.size()) return false;
    if (input_[pos_] == '<' && input_[pos_ + 1] == '!') {
      if (!skip_comment(token)) return false;
      continue;
    }
    // Only the root element may follow: no second one, no text or instructions.
    if (input_[pos_] != '<' || !has(input_[pos_ + 1], kNameStart) || root_closed_) {
      token.kind = TokenKind::kUnsupported;
      return false;
    }
    return true;
  }
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>: version 1.0, then optionally the
// encoding UTF-8 and the standalone flag, in this order. `end` is the position of "?>".
bool XmlScanner::xml_declaration(std::size_t end) {
  const std::string_view text = input_.substr(pos_, end - pos_);
  if (!text.starts_with(kDeclarationStart)) return false;
  std::size_t pos = kDeclarationStart.size();
  struct Pseudo {
    std::string_view name;
    bool required;
    bool (*accepts)(std::string_view);
  };
  static constexpr Pseudo kPseudoAttributes[] = {
      {"version", true, [](std::string_view value) { return value == "1.0"; }},
      {"encoding", false,
       [](std::string_view value) { return equal_ignoring_ascii_case(value, "UTF-8"); }},
      {"standalone", false, [](std::string_view value) { return value == "yes" || value == "no"; }},
  };
  for (const Pseudo& pseudo : kPseudoAttributes) {
    const std::size_t name_start = skip_spaces(text, pos);
    const std::size_t name_end = skip_name(text, name_start);
    if (name_start == pos || text.substr(name_start, name_end - name_start) != pseudo.name) {
      if (pseudo.required) return false;
      continue;
    }
    std::size_t cursor = skip_spaces(text, name_end);
    if (cursor >= text.size() || text[cursor] != '=') return false;
    cursor = skip_spaces(text, cursor + 1);
    if (cursor >= text.size() || (text[cursor] != '"' && text[cursor] != '\'')) return false;
    const std::size_t close = text.find(text[cursor], cursor + 1);
    if (close == std::string_view::npos) return false;
    if (!pseudo.accepts(text.substr(cursor + 1, close - cursor - 1))) return false;
    pos = close + 1;
  }
  return skip_spaces(text, pos) == text.size();
}

XmlScanner::Token XmlScanner::start_tag() {
  Token token;
  const auto unsupported = [&token] {
    token.kind = TokenKind::kUnsupported;
    return token;
  };
  const std::string_view input = input_;
  const std::size_t name_start = pos_ + 1;
  std::size_t pos = skip_name(input, name_start);
  if (pos >= input.size()) return token;
  if (pos == name_start) return unsupported();
  token.name = input.substr(name_start, pos - name_start);
  attributes_.clear();
  attr_bytes_.clear();
  decoded_.clear();
  while (true) {
    const std::size_t before_space = pos;
    pos = skip_spaces(input, pos);
    if (pos >= input.size()) return token;
    const char ch = input[pos];
    if (ch == '>') {
      ++pos;
      break;
    }
    if (ch == '/') {
      if (pos + 1 >= input.size()) return token;
      if (input[pos + 1] != '>') return unsupported();
      token.empty_element = true;
      pos += 2;
      break;
    }
    // An attribute, which must be set apart by white space.
    const std::size_t attr_start = pos;
    pos = skip_name(input, pos);
    if (attr_start == before_space || pos == attr_start) return unsupported();
    if (pos >= input.size()) return token;
    const std::string_view attr_name = input.substr(attr_start, pos - attr_start);
    pos = skip_spaces(input, pos);
    if (pos >= input.size()) return token;
    if (input[pos] != '=') return unsupported();
    pos = skip_spaces(input, pos + 1);
    if (pos >= input.size()) return token;
    const char quote = input[pos];
    if (quote != '"' && quote != '\'') return unsupported();
    const std::size_t value_end = find_byte(input, pos + 1, quote);
    if (value_end == std::string_view::npos) return token;
    for (const XmlAttribute& attr : attributes_) {
      if (same_name(attr.name, attr_name)) return unsupported();  // a repeat
    }
    const std::string_view raw = input.substr(pos + 1, value_end - pos - 1);
    std::string_view value = raw;
    if (!all_plain(raw, kAttributePlain)) {
      const std::size_t offset = attr_bytes_.size();
      if (!decode_into(raw, Context::kAttribute, attr_bytes_)) return unsupported();
      decoded_.push_back({attributes_.size(), offset, attr_bytes_.size() - offset});
      value = {};
    }
    attributes_.push_back({attr_name, value});
    pos = value_end + 1;
  }
  // The decoded values only now: attr_bytes_ no longer grows.
  for (const DecodedValue& decoded : decoded_) {
    attributes_[decoded.attr_idx].value =
        std::string_view(attr_bytes_).substr(decoded.offset, decoded.length);
  }
  if (!token.empty_element) {
    open_starts_.push_back(open_names_.size());
    open_names_.append(token.name);
  } else if (open_starts_.empty()) {
    root_closed_ = true;
  }
  pos_ = pos;
  token.kind = TokenKind::kStart;
  return token;
}

XmlScanner::Token XmlScanner::end_tag() {
  Token token;
  const std::string_view input = input_;
  const std::size_t name_start = pos_ + 2;
  const std::size_t name_end = skip_name(input, name_start);
  std::size_t pos = skip_spaces(input, name_end);
  if (pos >= input.size()) return token;
  token.name = input.substr(name_start, name_end - name_start);
  const std::string_view open = std::string_view(open_names_).substr(open_starts_.back());
  if (input[pos] != '>' || token.name.empty() || !same_name(token.name, open)) {
    token.kind = TokenKind::kUnsupported;
    return token;
  }
  open_names_.resize(open_starts_.back());
  open_starts_.pop_back();
  if (open_starts_.empty()) root_closed_ = true;
  pos_ = pos + 1;
  token.kind = TokenKind::kEnd;
  return token;
}

XmlScanner::Token XmlScanner::cdata() {
  Token token;
  const std::string_view rest = input_.substr(pos_);
  if (rest.size() < kCdataStart.size()) {
    if (!kCdataStart.starts_with(rest)) token.kind = TokenKind::kUnsupported;
    return token;
  }
  if (!rest.starts_with(kCdataStart)) {  // a comment or a declaration
    token.kind = TokenKind::kUnsupported;
    return token;
  }
  const std::size_t end = rest.find(kCdataEnd, kCdataStart.size());
  if (end == std::string_view::npos) return token;
  const std::string_view raw = rest.substr(kCdataStart.size(), end - kCdataStart.size());
  if (!decode_text(raw, Context::kCdata, token.text)) {
    token.kind = TokenKind::kUnsupported;
    return token;
  }
  pos_ += end + kCdataEnd.size();
  token.kind = TokenKind::kText;
  return token;
}

XmlScanner::Token XmlScanner::text() {
  Token token;
  const std::size_t end = find_byte(input_, pos_, '<');
  if (end == std::string_view::npos) return token;
  if (!decode_text(input_.substr(pos_, end - pos_), Context::kText, token.text)) {
    token.kind = TokenKind::kUnsupported;
    return token;
  }
  pos_ = end;
  token.kind = TokenKind::kText;
  return token;
}

void XmlScanner::keep_rest() {
  if (input_.data() == pending_.data()) {
    pending_.erase(0, pos_);
  } else {
    pending_.assign(input_.substr(pos_));
  }
}

}  // namespace rend
