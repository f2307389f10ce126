#include "format_record.h"

namespace varnick {

void AppendRecord(std::string& out, const DateParts& date, const TransitValues& values) {
  out += date.month;
  out += '/';
  out += date.day;
  out += '/';
  out += date.year;
  for (const PriceText& price : values.prices) {
    out += ',';
    out += price.view();
  }
  out += ',';
  out += values.value5;
  out += ',';
  out += values.value6;
  out += "\r\n";
}

std::string FormatRecord(const DateParts& date, const TransitValues& values) {
  std::string line;
  AppendRecord(line, date, values);
  return line;
}

}  // namespace varnick
