/*
 * Draws one history file's prices as an inline SVG fragment appended to the report page.
 * AppendPriceChart makes a short-lived PriceChart over the page string and the file's days. Its
 * constructor fixes the price scale and the width per day before anything is drawn. Draw then
 * appends, in order, the axes, then bars or a close line, then off-scale triangles, then finding
 * marks, so later shapes paint over earlier ones. Every coordinate goes through X and Y, which map
 * a day index and a price into the plot area inside the fixed margins.
 */
#include "price_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

namespace varnick {
namespace {

// The SVG is a fixed 960 by 300 box; the margins leave room for price labels on the left and date
// labels below, so the plot area is 872 by 250.
constexpr double kWidth = 960;
constexpr double kHeight = 300;
constexpr double kLeft = 72;
constexpr double kRight = 16;
constexpr double kTop = 14;
constexpr double kBottom = 36;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
// Narrower than this a bar and its close tick run into the next day's.
constexpr double kLeastBarSpacing = 3;
// Five price ticks split the scaled range into four equal steps, from low_ to high_ inclusive.
constexpr int kPriceTicks = 5;
constexpr int kDateTicks = 6;
// A price lies off the scale when it is more than 15 spreads from the median (see FindScale); only
// the first 20 such days get a visible label.
constexpr double kOffScaleSpread = 15;
constexpr std::size_t kLabelledOffScale = 20;

// Coordinates stay inside the 960 by 300 box, so one decimal and 32 characters are enough.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A price as the history writes it: up to four decimals, no trailing zeros.
std::string PriceText(double price) {
  // Zeros are cut only after a decimal point: 105.2500 becomes 105.25, 12.0000 becomes 12 (the
  // point goes too), and 1200.0000 keeps the zeros before its point.
  char text[48];
  std::snprintf(text, sizeof text, "%.4f", price);
  std::string shown = text;
  if (shown.find('.') != std::string::npos) {
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
  }
  return shown;
}

// Partly reorders the caller's vector. For an even count it gives the upper of the two middle
// values, not their mean: {1,2,3,4} gives 3. The vector must not be empty, or middle would be
// end(); FindScale calls it only after checking.
double Median(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// DayOf compares a finding's date against this exact text, so both must use the mm/dd/yyyy form.
std::string DateOf(const TransitDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

// Holds references to the page and to the days, so it must not outlive them; AppendPriceChart uses
// it only as a temporary.
class PriceChart {
 public:
  PriceChart(std::string& page, const ChartedFile& chart) : page_(page), days_(chart.days) { FindScale(); }

  void Draw(std::span<const Finding> findings, std::string_view file);

 private:
  void FindScale();
  void DrawAxes();
  void DrawOffScale();
  void DrawBars();
  void DrawCloseLine();
  void DrawMarks(std::span<const Finding> findings, std::string_view file);
  std::size_t DayOf(const Finding& finding) const;

  // Centres day i in a slot step_ wide: with 100 days, step_ is 8.72, so day 0 sits at 72 + 4.36 =
  // 76.36.
  double X(std::size_t day) const { return kLeft + (static_cast<double>(day) + 0.5) * step_; }
  double Y(double price) const {
    // high_ maps to the top edge and low_ to the bottom. FindScale keeps high_ above low_, so this
    // never divides by zero.
    const double y = kTop + (high_ - price) / (high_ - low_) * kPlotHeight;
    // Prices beyond the scale are pinned to the nearer edge, which is where DrawOffScale puts its
    // triangles.
    return std::clamp(y, kTop, kTop + kPlotHeight);
  }

  std::string& page_;
  const std::vector<HistoryDay>& days_;
  // These defaults hold only until the constructor runs FindScale.
  double low_ = 0;
  double high_ = 1;
  double step_ = 0;
};

// The scale follows the bulk of the prices: one bad print (a close of
// 1070 among prices near 105) would otherwise squash every other day into
// a dash. Prices further from the median than kOffScaleSpread times the
// median distance from it (at least a hundredth of the median) are off the
// scale: drawn at its edge and marked with their value.
void PriceChart::FindScale() {
  // Highs, lows and closes all count toward the scale; NaN and infinite values are left out.
  std::vector<double> prices;
  for (const HistoryDay& day : days_) {
    for (const double price : {day.high, day.low, day.close}) {
      if (std::isfinite(price)) prices.push_back(price);
    }
  }
  double low = 0, high = 1;
  if (!prices.empty()) {
    const double median = Median(prices);
    std::vector<double> distances;
    distances.reserve(prices.size());
    for (const double price : prices) distances.push_back(std::abs(price - median));
    // The spread is the median distance from the median, floored at a hundredth of the median.
    // Example: prices near 105 with a median distance of 0.5 give spread = max(0.5, 1.05) = 1.05,
    // so the cut-off is 15.75 and a close of 1070 lies off the scale. The 1e-9 floor keeps a
    // median of zero from making the spread zero.
    const double spread = std::max({Median(distances), std::abs(median) / 100, 1e-9});
    // Starting from the median means the prices left out can never widen the range.
    low = high = median;
    for (const double price : prices) {
      if (std::abs(price - median) > kOffScaleSpread * spread) continue;
      low = std::min(low, price);
      high = std::max(high, price);
    }
  }
  // With no prices, or all prices on the scale equal, the range is widened by one each way: a lone
  // 105 gives 104..106. Without this, Y would divide by zero.
  if (high - low < 1e-9) {
    low -= 1;
    high += 1;
  }
  // A 5% margin keeps the extreme bars off the frame: 104..106 becomes 103.9..106.1.
  const double margin = (high - low) * 0.05;
  low_ = low - margin;
  high_ = high + margin;
  // With no days the step is the whole plot width; only the axes use it then.
  step_ = days_.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(days_.size());
}

// Each day with a price off the scale: a triangle at the edge it is beyond,
// labelled with the price furthest off (the first kLabelledOffScale days
// only, so that labels don't pile up; every mark has it as its tooltip).
void PriceChart::DrawOffScale() {
  std::size_t labelled = 0;
  for (std::size_t i = 0; i < days_.size(); ++i) {
    const HistoryDay& day = days_[i];
    double furthest = 0;
    double furthestBeyond = 0;
    for (const double price : {day.high, day.low, day.close}) {
      if (!std::isfinite(price)) continue;
      // beyond is positive only for a price outside the margin-widened scale. The day's furthest
      // such price decides both the edge of the mark and its label.
      const double beyond = std::max(price - high_, low_ - price);
      if (beyond > furthestBeyond) {
        furthest = price;
        furthestBeyond = beyond;
      }
    }
    if (furthestBeyond <= 0) continue;
    const bool above = furthest > high_;
    const double x = X(i);
    const double edge = above ? kTop : kTop + kPlotHeight;
    // The triangle's tip touches the edge; its base lies 7 units inside the plot and is 8 units
    // wide.
    const double base = above ? edge + 7 : edge - 7;
    page_ += "<g class=\"off-scale\" data-line=\"" + std::to_string(day.line) + "\"><title>" + DateOf(day.date) +
             ": " + PriceText(furthest) + ", off the scale</title><path d=\"M" + Number(x) + " " + Number(edge) + "L" +
             Number(x - 4) + " " + Number(base) + "H" + Number(x + 4) + "Z\"/>";
    // Counts every off-scale day, so the labels go to the first 20 days from the left.
    if (labelled++ < kLabelledOffScale) {
      page_ += "<text x=\"" + Number(x + 6) + "\" y=\"" + Number(above ? edge + 9 : edge - 3) + "\">" +
               PriceText(furthest) + "</text>";
    }
    page_ += "</g>\n";
  }
}

void PriceChart::Draw(std::span<const Finding> findings, std::string_view file) {
  page_ += "<svg class=\"prices\" width=\"" + Number(kWidth) + "\" height=\"" + Number(kHeight) + "\" viewBox=\"0 0 " +
           Number(kWidth) + " " + Number(kHeight) + "\" role=\"img\" aria-label=\"prices of " + HtmlText(file) + "\">\n";
  DrawAxes();
  if (days_.empty()) {
    page_ += "<text x=\"" + Number(kLeft + 10) + "\" y=\"" + Number(kTop + 20) + "\">no record to chart</text>\n";
  } else if (step_ >= kLeastBarSpacing) {
    DrawBars();
  } else {
    DrawCloseLine();
  }
  // Off-scale marks and finding marks are drawn after the prices so that they stay on top.
  DrawOffScale();
  DrawMarks(findings, file);
  page_ += "</svg>\n";
}

void PriceChart::DrawAxes() {
  const double range = high_ - low_;
  // Label decimals follow the range's order of magnitude, clamped to 0..4: a range of 2.2 gives 2
  // decimals, 1000 gives 0, 0.05 gives 4. FindScale keeps the range positive, so log10 is defined.
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(range))), 0, 4);
  for (int tick = 0; tick < kPriceTicks; ++tick) {
    const double price = low_ + range * tick / (kPriceTicks - 1);
    const std::string y = Number(Y(price));
    char label[64];
    std::snprintf(label, sizeof label, "%.*f", decimals, price);
    page_ += "<line class=\"grid\" x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kLeft + kPlotWidth) + "\" y1=\"" + y +
             "\" y2=\"" + y + "\"/><text class=\"price\" x=\"" + Number(kLeft - 6) + "\" y=\"" + y +
             "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + label + "</text>\n";
  }
  const std::string bottom = Number(kTop + kPlotHeight);
  page_ += "<path class=\"axis\" d=\"M" + Number(kLeft) + " " + Number(kTop) + "V" + bottom + "H" +
           Number(kLeft + kPlotWidth) + "\"/>\n";
  // No index can equal days_.size(), so the first tick is never skipped.
  std::size_t last = days_.size();  // none yet
  for (int tick = 0; tick < kDateTicks && !days_.empty(); ++tick) {
    // Ticks are spread evenly over the days and rounded, so they never decrease. With 3 days the
    // ticks give days 0,0,1,1,2,2; the check below skips each repeat, leaving 0, 1 and 2.
    const std::size_t day = static_cast<std::size_t>(
        std::lround(static_cast<double>(days_.size() - 1) * tick / (kDateTicks - 1)));
    if (day == last) continue;
    last = day;
    const std::string x = Number(X(day));
    // The first label is anchored at its start and the last at its end, so neither runs past the
    // plot's sides.
    const char* anchor = tick == 0 ? "start" : tick == kDateTicks - 1 ? "end" : "middle";
    page_ += "<line class=\"axis\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + bottom + "\" y2=\"" +
             Number(kTop + kPlotHeight + 4) + "\"/><text class=\"date\" x=\"" + x + "\" y=\"" +
             Number(kTop + kPlotHeight + 18) + "\" text-anchor=\"" + anchor + "\">" + DateOf(days_[day].date) +
             "</text>\n";
  }
}

void PriceChart::DrawBars() {
  // Each close tick points right from its bar and is half a day wide, at most 4 units.
  const std::string tick = Number(std::min(step_ / 2, 4.0));
  page_ += "<path class=\"bar\" d=\"";
  for (std::size_t i = 0; i < days_.size(); ++i) {
    const HistoryDay& day = days_[i];
    const std::string x = Number(X(i));
    // A bar needs both a finite high and a finite low; the close tick is drawn on its own, so a
    // day can have either one without the other.
    if (std::isfinite(day.high) && std::isfinite(day.low)) {
      page_ += "M" + x + " " + Number(Y(day.high)) + "V" + Number(Y(day.low));
    }
    if (std::isfinite(day.close)) page_ += "M" + x + " " + Number(Y(day.close)) + "h" + tick;
  }
  page_ += "\"/>\n";
}

void PriceChart::DrawCloseLine() {
  page_ += "<polyline class=\"close\" points=\"";
  for (std::size_t i = 0; i < days_.size(); ++i) {
    // Days without a finite close are skipped, so the line joins the closes on either side of
    // them.
    if (!std::isfinite(days_[i].close)) continue;
    page_ += Number(X(i)) + "," + Number(Y(days_[i].close)) + " ";
  }
  page_ += "\"/>\n";
}

// The day a finding points at: its line, else its date; days_.size() when
// it is on no day of the chart.
std::size_t PriceChart::DayOf(const Finding& finding) const {
  // The binary search assumes days_ is sorted by line number.
  const auto byLine = std::lower_bound(days_.begin(), days_.end(), finding.line,
                                       [](const HistoryDay& day, std::size_t line) { return day.line < line; });
  // A line of 0 stands for no line, and a line that matches no day falls back to the date.
  if (finding.line != 0 && byLine != days_.end() && byLine->line == finding.line) {
    return static_cast<std::size_t>(byLine - days_.begin());
  }
  if (finding.date.empty()) return days_.size();
  // Linear scan; the first day whose mm/dd/yyyy text matches wins.
  for (std::size_t i = 0; i < days_.size(); ++i) {
    if (DateOf(days_[i].date) == finding.date) return i;
  }
  return days_.size();
}

void PriceChart::DrawMarks(std::span<const Finding> findings, std::string_view file) {
  // The map orders marks by day and gathers the findings of one day into one mark, with all of
  // them in its tooltip.
  std::map<std::size_t, std::vector<const Finding*>> byDay;
  for (const Finding& finding : findings) {
    // The findings span every file, so only this file's are kept.
    if (finding.file != file) continue;
    if (const std::size_t day = DayOf(finding); day < days_.size()) byDay[day].push_back(&finding);
  }
  for (const auto& [day, marked] : byDay) {
    const std::string x = Number(X(day));
    // The circle sits on the close, or in the middle of the scale when the day has no finite
    // close.
    const double price = std::isfinite(days_[day].close) ? days_[day].close : (low_ + high_) / 2;
    page_ += "<g class=\"mark\" data-line=\"" + std::to_string(days_[day].line) + "\"><title>";
    for (const Finding* finding : marked) {
      // Comparing against the first pointer puts a line break before every finding but the first.
      if (finding != marked.front()) page_ += "\n";
      page_ += HtmlText(finding->date) + " line " + std::to_string(finding->line) + ": " +
               std::string(KindName(finding->kind)) + ": " + HtmlText(finding->detail);
    }
    page_ += "</title><line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + Number(kTop) + "\" y2=\"" +
             Number(kTop + kPlotHeight) + "\"/><circle cx=\"" + x + "\" cy=\"" + Number(Y(price)) +
             "\" r=\"5\"/></g>\n";
  }
}

}  // namespace

void AppendPriceChart(std::string& page, const ChartedFile& chart, std::span<const Finding> findings) {
  PriceChart(page, chart).Draw(findings, chart.file);
}

}  // namespace varnick
