// varnick-bench-histories: writes a Dorvane folder of long, clean price
// histories, for measuring varnick-merge --check.
//
//   varnick-bench-histories [--symbols N] [--days N] [--line-end crlf|lf|cr] [--padded] ROOT
//
// ROOT/Dorvane/DVSYMBOL.TXT lists N symbols; ROOT/Dorvane/Datafile holds
// one history of N days (weekdays from 2 January 1990 on, one record a
// day, prices on a random walk) for each, and lastupd.txt names the last day.
// The records end in CR LF as the merge writes them, or in --line-end; with
// --padded each value follows a blank (as a hand-aligned file may have
// them), so that every line is read the general way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "write_file.h"

namespace fs = std::filesystem;

namespace {

// Day `n` after 1 January 1990 as month, day and year.
struct Date {
  int month, day, year;
};
Date DateOf(int n) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  Date date{1, 1, 1990};
  for (;;) {
    const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
    const int inMonth = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    if (n < inMonth - date.day + 1) {
      date.day += n;
      return date;
    }
    n -= inMonth - date.day + 1;
    date.day = 1;
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
}

struct Form {
  std::string_view lineEnd = "\r\n";
  bool padded = false;
};

std::string History(int days, const Form& form, std::mt19937& random, Date& last) {
  std::normal_distribution<double> move(0, 0.01);
  std::uniform_int_distribution<int> volume(100, 99999);
  double close = 100;
  std::string bytes;
  char line[128];
  for (int n = 1, written = 0; written < days; ++n) {
    if (n % 7 == 5 || n % 7 == 6) continue;  // 1 January 1990 was a Monday
    const double open = close;
    close = open * (1 + move(random));
    const double high = std::max(open, close) * 1.004, low = std::min(open, close) * 0.996;
    last = DateOf(n);
    std::snprintf(line, sizeof line,
                  form.padded ? "%02d/%02d/%04d, %.4f, %.4f, %.4f, %.4f, %d, %d" : "%02d/%02d/%04d,%.4f,%.4f,%.4f,%.4f,%d,%d",
                  last.month, last.day, last.year, open, high, low, close, volume(random), volume(random));
    bytes += line;
    bytes += form.lineEnd;
    ++written;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int symbols = 500, days = 2500;
  Form form;
  bool usage = false;
  fs::path root;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--symbols" && i + 1 < argc) {
      symbols = std::atoi(argv[++i]);
    } else if (arg == "--days" && i + 1 < argc) {
      days = std::atoi(argv[++i]);
    } else if (arg == "--line-end" && i + 1 < argc) {
      const std::string_view end = argv[++i];
      form.lineEnd = end == "crlf" ? "\r\n" : end == "lf" ? "\n" : end == "cr" ? "\r" : "";
      usage = usage || form.lineEnd.empty();
    } else if (arg == "--padded") {
      form.padded = true;
    } else if (root.empty() && !arg.starts_with("-")) {
      root = arg;
    } else {
      usage = true;
    }
  }
  if (usage || root.empty() || symbols < 1 || symbols > 9000 || days < 1) {
    std::cerr << "Usage: varnick-bench-histories [--symbols N] [--days N] [--line-end crlf|lf|cr] [--padded] ROOT "
                 "(1 to 9000 symbols)\n";
    return 64;
  }
  try {
    std::mt19937 random(20000820);
    std::string list;
    Date last{};
    for (int s = 0; s < symbols; ++s) {
      const std::string symbol = std::string(1, static_cast<char>('A' + s / 26 / 26 % 26)) +
                                 static_cast<char>('A' + s / 26 % 26) + static_cast<char>('A' + s % 26);
      list += symbol + "\r\n";
      WriteFile(root / "Dorvane" / "Datafile" / (symbol + ".txt"), History(days, form, random, last));
    }
    WriteFile(root / "Dorvane" / "DVSYMBOL.TXT", list);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%04d.txt\r\n", last.month, last.day, last.year);
    WriteFile(root / "Dorvane" / "lastupd.txt", stamp);
  } catch (const std::exception& error) {
    std::cerr << "varnick-bench-histories: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
