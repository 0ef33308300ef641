// The sheet scanner against expat: for every document it takes, the same events whatever the
// chunking; everything else handed back as kUnsupported.
#include "workbook/xml_scan.h"

#include <gtest/gtest.h>

#include "workbook/xml_events.h"

namespace rend {
namespace {

// Runs a document through XmlScanner and through ExpatParser, has both write their events into an
// XmlEventLog, and compares the logs as text. scan() feeds the scanner whole or in pieces and
// pairs the log with the status from finish(), while expat_log() supplies the reference. The table
// test covers single constructs, the generated document covers cuts inside long tokens, and the
// last two tests call feed() directly because its own return value is what they check.
struct Outcome {
  ScanStatus status;
  std::string log;
};

// The document in chunks of `chunk_size` bytes (0: in one piece).
Outcome scan(std::string_view xml, std::size_t chunk_size = 0) {
  XmlScanner scanner;
  XmlEventLog events;
  // One more than the size keeps the step above zero for an empty document, which then goes
  // straight to finish(). For any other document the loop runs once, since substr() clamps the
  // count to what is there.
  if (chunk_size == 0) chunk_size = xml.size() + 1;
  for (std::size_t pos = 0; pos < xml.size(); pos += chunk_size) {
    // A status other than kScanning ends the feeding, but finish() is still called below: its
    // return value is the status the tests see.
    if (scanner.feed(xml.substr(pos, chunk_size), events) != ScanStatus::kScanning) break;
  }
  // Braced initialisers are evaluated left to right, so finish() has run, with whatever events it
  // adds, before the log is copied.
  return {scanner.finish(events), events.log};
}

// A partial log is dropped when expat refuses the document. Both calls are needed: an unclosed
// element passes feed() and fails in finish(), where expat learns that no more input follows.
std::optional<std::string> expat_log(std::string_view xml) {
  XmlEventLog events;
  ExpatParser<XmlEventLog> parser(events);
  if (!parser.feed(xml) || !parser.finish()) return std::nullopt;
  return events.log;
}

constexpr std::string_view kUnsupported = "(unsupported)";

TEST(XmlScanner, TakesWhatExpatTakesAndSaysTheSame) {
  const struct {
    std::string_view what;
    std::string_view xml;
    // In the log an empty element shows as a start and an end, element names lose their prefix and
    // attribute names keep it. A backslash precedes a '<' that is data and a double quote inside a
    // value, which tells them from markup.
    std::string_view log;  // kUnsupported: the scanner hands the document back
  } cases[] = {
      {"a sheet row",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       "\n"
       R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"/></row>)"
       R"(</sheetData></worksheet>)",
       R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"></c></row>)"
       R"(</sheetData></worksheet>)"},
      {"byte order mark and a declaration in single quotes",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>", "<a></a>"},
      {"entities and character references",
       "<a x=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x1F600;\">&lt;b&gt; &amp;amp; "
       "&#x20AC;&#8364;</a>",
       "<a x=\"\\<&>\\\"'AB\xF0\x9F\x98\x80\">\\<b> &amp; \xE2\x82\xAC\xE2\x82\xAC</a>"},
      {"CDATA keeps markup and references as text", "<t><![CDATA[<b>&amp;]]]]><![CDATA[>]]></t>",
       "<t>\\<b>&amp;]]></t>"},
      {"empty CDATA", "<t>a<![CDATA[]]>b</t>", "<t>ab</t>"},
      {"namespace prefixes on elements and attributes",
       R"(<x:worksheet xmlns:x="urn:x"><x:c x:r="A1" t='n'><x:v>1</x:v></x:c></x:worksheet>)",
       R"(<worksheet xmlns:x="urn:x"><c x:r="A1" t="n"><v>1</v></c></worksheet>)"},
      {"attributes in either quote, the other quote inside", R"(<c a='say "hi"' b="it's"/>)",
       R"(<c a="say \"hi\"" b="it's"></c>)"},
      {"white space inside tags", "<c \t\r\n r = \"A1\"\n\ts\t=\t'2' ></c\n>",
       "<c r=\"A1\" s=\"2\"></c>"},
      {"line ends in text become LF, in attribute values a space",
       "<t a=\"x\r\ny\rz\tw\n\">1\r\n2\r3\n4\t5</t>", "<t a=\"x y z w \">1\n2\n3\n4\t5</t>"},
      {"character references are not normalised", "<t a=\"&#9;&#10;&#13;\">&#13;&#10;</t>",
       "<t a=\"\t\n\r\">\r\n</t>"},
      {"xml:space and white space text", "<t xml:space=\"preserve\">  a  </t>",
       "<t xml:space=\"preserve\">  a  </t>"},
      {"multi-byte UTF-8 in text and attribute values",
       "<t a=\"\xC3\xA9\">\xE6\x97\xA5\xF0\x9F\x98\x80</t>",
       "<t a=\"\xC3\xA9\">\xE6\x97\xA5\xF0\x9F\x98\x80</t>"},
      {"markup characters allowed where they stand", "<t a=\"b>c]]>\">x>y]]z</t>",
       "<t a=\"b>c]]>\">x>y]]z</t>"},
      {"white space around the root", "\n <a>x</a>\n\t", "<a>x</a>"},
      {"comments around and inside the root",
       "<?xml version=\"1.0\"?><!--x--><a>x<!-- b - c -->y<!---->z</a>\n<!--\xC3\xA9-->",
       "<a>xyz</a>"},
      // Everything below is handed back; expat decides.
      {"a processing instruction", "<a><?pi x?></a>", kUnsupported},
      {"-- inside a comment", "<a><!-- a -- b --></a>", kUnsupported},
      {"a comment ending in --->", "<a><!-- a ---></a>", kUnsupported},
      {"an unclosed comment", "<a><!-- a </a>", kUnsupported},
      {"a comment before the declaration", "<!--c--><?xml version=\"1.0\"?><a/>", kUnsupported},
      {"a document type declaration", "<!DOCTYPE a><a/>", kUnsupported},
      {"an entity only a declaration could define", "<a>&nbsp;</a>", kUnsupported},
      {"an upper-case X in a reference", "<a>&#X41;</a>", kUnsupported},
      {"a reference to a control character", "<a>&#1;</a>", kUnsupported},
      {"a reference beyond Unicode", "<a>&#x110000;</a>", kUnsupported},
      {"a reference without its semicolon", "<a>&amp</a>", kUnsupported},
      {"a raw ampersand", "<a>a & b</a>", kUnsupported},
      {"a raw control character", "<a>\x01</a>", kUnsupported},
      {"broken UTF-8", "<a>\xC3</a>", kUnsupported},
      {"an overlong UTF-8 sequence", "<a>\xC0\xAF</a>", kUnsupported},
      {"an encoded surrogate", "<a>\xED\xA0\x80</a>", kUnsupported},
      {"U+FFFE", "<a>\xEF\xBF\xBE</a>", kUnsupported},
      {"]]> in text", "<a>x]]>y</a>", kUnsupported},
      {"< in an attribute value", "<a b=\"<\"/>", kUnsupported},
      {"a repeated attribute", "<a b=\"1\" b=\"2\"/>", kUnsupported},
      {"attributes not set apart", "<a b=\"1\"c=\"2\"/>", kUnsupported},
      {"an attribute without a value", "<a b/>", kUnsupported},
      {"an unquoted value", "<a b=1/>", kUnsupported},
      {"a non-ASCII name", "<\xC3\xA9/>", kUnsupported},
      {"mismatched end tag", "<a><b></a></b>", kUnsupported},
      {"an unclosed element", "<a><b></b>", kUnsupported},
      {"no root element", "  ", kUnsupported},
      {"a second root", "<a/><b/>", kUnsupported},
      {"text after the root", "<a/>x", kUnsupported},
      {"text before the root", "x<a/>", kUnsupported},
      {"a declaration not at the start", " <?xml version=\"1.0\"?><a/>", kUnsupported},
      {"a declaration of another encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
       kUnsupported},
      {"a declaration out of order",
       "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>", kUnsupported},
      {"a second byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", kUnsupported},
      {"a space after <", "< a/>", kUnsupported},
      {"a truncated tag", "<a><b c=\"1\"", kUnsupported},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Outcome whole = scan(test.xml);
    // Expat runs on each row, but its answer is used only where the scanner takes the document. A
    // handed-back one may be well formed, such as the one with a processing instruction, so
    // nothing is asserted about expat there.
    const std::optional<std::string> expat = expat_log(test.xml);
    if (test.log == kUnsupported) {
      // Only the status is compared here; events sent before the scanner gave up may be in the log
      // and are left unchecked.
      EXPECT_EQ(whole.status, ScanStatus::kUnsupported);
    } else {
      ASSERT_EQ(whole.status, ScanStatus::kDone);
      EXPECT_EQ(whole.log, test.log);
      ASSERT_TRUE(expat.has_value());
      EXPECT_EQ(*expat, whole.log);
    }
    // Chunk boundaries anywhere, down to single bytes, change nothing.
    for (const std::size_t chunk_size : {1, 2, 3, 7}) {
      SCOPED_TRACE(chunk_size);
      // With one-byte chunks the CR and LF in the line-end row arrive in separate feeds and must
      // still give a single LF, and a four-byte UTF-8 character arrives in four pieces.
      const Outcome chunked = scan(test.xml, chunk_size);
      EXPECT_EQ(chunked.status, whole.status);
      if (whole.status == ScanStatus::kDone) {
        EXPECT_EQ(chunked.log, whole.log);
      }
    }
  }
}

// Tokens of every kind, some longer than the bridge between chunks, cut at every kind of place.
TEST(XmlScanner, LongDocumentsInChunksOfAnySize) {
  std::string xml = "<?xml version=\"1.0\"?>\n<worksheet><sheetData>";
  // Longer than the smaller chunk sizes below: 700 bytes touch at least three chunks of 300, so
  // one token has to be carried over more than one boundary.
  const std::string long_text(700, 'x');
  for (int row = 1; row <= 400; ++row) {
    const std::string number = std::to_string(row);
    xml += "<row r=\"" + number + "\"><c r=\"A" + number + "\" t='s'><v>" + number + "</v></c>";
    // One text holds a reference, a CR LF pair and a CDATA section; in every seventh row the long
    // run stands before the CDATA section.
    xml += "<c r=\"B" + number + "\" t=\"inlineStr\"><is><t>a&amp;b\r\n" +
           (row % 7 == 0 ? long_text : "") + "<![CDATA[<c>]]></t></is></c><!-- c -->";
    // Every eleventh row has the long run as an attribute value, so that a start tag outgrows the
    // small chunks too. Row 77 is the first with both.
    xml += "<c r=\"C" + number + "\" x=\"" + (row % 11 == 0 ? long_text : "&lt;") + "\"/></row>";
  }
  xml += "</sheetData></worksheet>";
  const Outcome whole = scan(xml);
  ASSERT_EQ(whole.status, ScanStatus::kDone);
  // An empty optional equals no string, so this also fails when expat refuses the document.
  EXPECT_EQ(expat_log(xml), whole.log);
  for (const std::size_t chunk_size : {1, 255, 256, 257, 300, 1000, 4096, 65536}) {
    SCOPED_TRACE(chunk_size);
    const Outcome chunked = scan(xml, chunk_size);
    EXPECT_EQ(chunked.status, ScanStatus::kDone);
    EXPECT_EQ(chunked.log, whole.log);
  }
}

TEST(XmlScanner, StopsWhenTheHandlerSaysSo) {
  XmlScanner scanner;
  XmlEventLog events;
  // With one event left the first start passes, and the second is written to the log before the
  // handler refuses it. The end of b, which its empty-element tag implies, does not follow.
  events.events_left = 1;
  EXPECT_EQ(scanner.feed("<a><b/><c/></a>", events), ScanStatus::kStopped);
  // The stop is lasting: finish() repeats it rather than reporting the unclosed root.
  EXPECT_EQ(scanner.finish(events), ScanStatus::kStopped);
  EXPECT_EQ(events.log, "<a><b>");
}

TEST(XmlScanner, GivesUpOnATokenTooLongToBuffer) {
  const std::string long_text(XmlScanner::kMaxToken + 1, 'x');
  XmlScanner scanner;
  XmlEventLog events;
  // The root is opened in a feed of its own, since text outside a root is refused as well and
  // would give kUnsupported for another reason.
  ASSERT_EQ(scanner.feed("<a>", events), ScanStatus::kScanning);
  EXPECT_EQ(scanner.feed(long_text, events), ScanStatus::kUnsupported);
}

}  // namespace
}  // namespace rend
