#pragma once
// A fast streaming reader for the large XML parts of a workbook (worksheets, shared strings), in
// place of expat on the hot path. It takes a subset of XML exactly: elements with attributes in
// either quote, namespace prefixes, the five predefined entities and character references, CDATA
// sections, comments, line-end and attribute-value normalisation, an XML declaration and a byte
// order mark at the start. It delivers the same events as parse_xml_part (zip.h)
// for every document in that subset, and gives up (kUnsupported) on anything else: processing
// instructions, document type declarations, non-ASCII names, a token longer than kMaxToken, and
// every document that is not well formed. A caller that gets kUnsupported starts again with
// expat, which reads any XML and fails exactly where the file is broken.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/zip.h"

namespace rend {

enum class ScanStatus : std::uint8_t {
  kScanning,     // more input is welcome
  kDone,         // the document was complete and well formed; every event was delivered
  kStopped,      // the handler returned false
  kUnsupported,  // the scanner cannot take this document; the events so far mean nothing
};

class XmlScanner {
 public:
  // A single token (a tag, a text run between tags, a CDATA section) longer than this makes the
  // scan give up instead of buffering it; real worksheets never come close.
  static constexpr std::size_t kMaxToken = std::size_t{1} << 20;
  static constexpr std::size_t kBridge = 256;

  ScanStatus status() const { return status_; }

  // Makes this scanner read a run of content from inside an element instead of a document: no
  // prolog, and an end tag that closes more than the run opened is unsupported. Call it first.
  void begin_fragment();
  // After a run fed with one byte of what follows it (the '<' that starts the next run): true
  // when the run was balanced and ended cleanly, every event delivered.
  bool fragment_complete() const;
  // Between chunks: true when the scanner stands inside the element of this local name, with at
  // most some character data of it left unread (no tag, comment or section begun).
  bool in_content_of(std::string_view local) const;

  // The next chunk of the document, in order; chunks may split the document anywhere. The
  // handler has the interface of parse_xml_part's. Returns the status after the chunk.
  template <typename Handler>
  ScanStatus feed(std::string_view chunk, Handler& handler);
  // After the last chunk: kDone when the document ended well formed.
  template <typename Handler>
  ScanStatus finish(Handler& handler);

 private:
  enum class TokenKind : std::uint8_t { kStart, kEnd, kText, kNeedMore, kUnsupported };
  struct Token {
    TokenKind kind = TokenKind::kNeedMore;
    bool empty_element = false;  // <v/>: a start followed by its end
    std::string_view name;       // the full name, prefix included
    std::string_view text;
  };

  template <typename Handler>
  ScanStatus drain(Handler& handler);
  // The next token of input_ from pos_, advancing pos_ past it (not for kNeedMore).
  Token next();
  Token next_token();
  Token start_tag();
  Token end_tag();
  Token cdata();
  // Skips the comment at pos_. False when it is incomplete (token: kNeedMore) or not allowed
  // (kUnsupported).
  bool skip_comment(Token& token);
  Token text();
  // Outside the root element: white space and comments, and at the very start a byte order mark
  // and the XML declaration. False when the input ran out before the root.
  bool skip_prolog(Token& token);
  bool xml_declaration(std::size_t end);
  enum class Context : std::uint8_t { kText, kCdata, kAttribute };
  // Raw text as it reads in its context (references outside CDATA, line ends, character
  // checks): decode_text gives it unchanged when nothing needs decoding, else decodes into
  // text_; decode_into appends it to `out`. False when the text is not allowed there.
  bool decode_text(std::string_view raw, Context context, std::string_view& out);
  bool decode_into(std::string_view raw, Context context, std::string& out);
  // The reference at raw[pos] ('&'), appended to out; pos is moved past it.
  static bool append_reference(std::string_view raw, std::size_t& pos, std::string& out);
  // Keeps the unread rest of the input for the next chunk.
  void keep_rest();

  ScanStatus status_ = ScanStatus::kScanning;
  bool at_start_ = true;  // nothing but a byte order mark read yet: the declaration may come
  bool bom_seen_ = false;
  bool root_closed_ = false;
  std::string_view input_;
  std::size_t pos_ = 0;
  std::string pending_;  // an incomplete token carried over from the previous chunk
  std::string text_;     // decoded text
  std::vector<XmlAttribute> attributes_;  // of the last start tag
  std::string attr_bytes_;                // attribute values that needed decoding
  struct DecodedValue {
    std::size_t attr_idx;
    std::size_t offset;  // in attr_bytes_
    std::size_t length;
  };
  std::vector<DecodedValue> decoded_;
  std::string open_names_;  // the names of the open elements, one after the other
  std::vector<std::size_t> open_starts_;
};

template <typename Handler>
ScanStatus XmlScanner::feed(std::string_view chunk, Handler& handler) {
  if (status_ != ScanStatus::kScanning || chunk.empty()) return status_;
  // A token cut by the end of the previous chunk is completed from as little of this chunk as it
  // needs (at least kBridge bytes, doubling while the token goes on); the rest of the chunk is
  // then read in place instead of being copied.
  std::size_t taken = 0;
  while (!pending_.empty()) {
    if (taken == chunk.size()) return status_;
    const std::size_t take = std::min(chunk.size() - taken, std::max(kBridge, pending_.size()));
    pending_.append(chunk.substr(taken, take));
    taken += take;
    input_ = pending_;
    pos_ = 0;
    if (drain(handler) != ScanStatus::kScanning) return status_;
    // What is left unread lies in this chunk when it is no longer than what was just taken.
    if (pending_.size() <= take) {
      taken -= pending_.size();
      pending_.clear();
    }
  }
  input_ = chunk;
  pos_ = taken;
  return drain(handler);
}

template <typename Handler>
ScanStatus XmlScanner::finish(Handler&) {
  if (status_ != ScanStatus::kScanning) return status_;
  // Whatever is left is an incomplete token, or there is no root element, or it is still open.
  const bool complete = pending_.empty() && root_closed_;
  status_ = complete ? ScanStatus::kDone : ScanStatus::kUnsupported;
  return status_;
}

template <typename Handler>
ScanStatus XmlScanner::drain(Handler& handler) {
  while (true) {
    const Token token = next();
    switch (token.kind) {
      case TokenKind::kStart: {
        const std::string_view name = local_name(token.name);
        if (!handler.start(name, XmlAttributes(attributes_)) ||
            (token.empty_element && !handler.end(name))) {
          return status_ = ScanStatus::kStopped;
        }
        break;
      }
      case TokenKind::kEnd:
        if (!handler.end(local_name(token.name))) return status_ = ScanStatus::kStopped;
        break;
      case TokenKind::kText:
        if (!token.text.empty()) handler.text(token.text);
        break;
      case TokenKind::kNeedMore:
        keep_rest();
        return status_;
      case TokenKind::kUnsupported:
        return status_ = ScanStatus::kUnsupported;
    }
  }
}

// Streams one part of the package through the scanner. kUnsupported also when the part is
// damaged or over the package's inflate allowance (expat then fails the same way).
template <typename Handler>
ScanStatus scan_xml_part(ZipPackage& package, std::uint64_t index, Handler& handler) {
  XmlScanner scanner;
  const bool streamed = package.stream(index, [&](std::string_view chunk) {
    return scanner.feed(chunk, handler) == ScanStatus::kScanning;
  });
  if (scanner.status() == ScanStatus::kStopped) return ScanStatus::kStopped;
  if (!streamed) return ScanStatus::kUnsupported;
  return scanner.finish(handler);
}

// Reads a part with the scanner and, when the scanner hands it back, once more from the start with
// expat. `restart()` empties what the handler has filled and returns a fresh handler for expat.
template <typename Handler, typename Restart>
bool scan_or_parse_xml_part(ZipPackage& package, std::uint64_t index, Handler& handler,
                            Restart restart) {
  const std::uint64_t inflate_left = package.inflate_left();
  const ScanStatus status = scan_xml_part(package, index, handler);
  if (status != ScanStatus::kUnsupported) return status == ScanStatus::kDone;
  package.restore_inflate_left(inflate_left);  // the same bytes, not charged twice
  Handler fresh = restart();
  return parse_xml_part(package, index, fresh);
}

}  // namespace rend
