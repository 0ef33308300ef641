#pragma once
// For tests and fuzzing: an XML handler (see ExpatParser) that writes every event down as text,
// adjacent texts joined, so that what two readers report for one document can be compared.
// <a x="1">t&lt;</a> is logged as <a x="1">t\<</a>.
#include <string>
#include <string_view>

#include "workbook/zip.h"

namespace rend {

struct XmlEventLog {
  std::string log;
  std::size_t events_left = static_cast<std::size_t>(-1);  // start() returns false beyond these

  bool start(std::string_view name, const XmlAttributes& attrs) {
    log += '<';
    log += name;
    attrs.each([&](std::string_view attr_name, std::string_view value) {
      log += ' ';
      log += attr_name;
      log += "=\"";
      escape(value);
      log += '"';
    });
    log += '>';
    return events_left-- > 0;
  }
  bool end(std::string_view name) {
    log += "</";
    log += name;
    log += '>';
    return true;
  }
  void text(std::string_view data) { escape(data); }

 private:
  void escape(std::string_view data) {
    for (const char ch : data) {
      if (ch == '<' || ch == '"' || ch == '\\') log += '\\';
      log += ch;
    }
  }
};

}  // namespace rend
