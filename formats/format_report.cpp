#include "formats/format_report.h"

#include <utility>

namespace varnok {

Fact& Fact::Add(std::string key, Kind type) {
  Items.emplace_back();
  Fact& f = Items.back();
  f.Key = std::move(key);
  f.Type = type;
  return f;
}

Fact& Fact::AddBool(std::string key, bool value) {
  Fact& f = Add(std::move(key), Kind::Bool);
  f.Flag = value;
  return f;
}

Fact& Fact::AddNumber(std::string key, uint64_t value) {
  Fact& f = Add(std::move(key), Kind::Number);
  f.Number = value;
  return f;
}

Fact& Fact::AddString(std::string key, std::string value) {
  Fact& f = Add(std::move(key), Kind::String);
  f.Text = std::move(value);
  return f;
}

Fact& Fact::AddDiskText(std::string key, std::string bytes) {
  Fact& f = Add(std::move(key), Kind::DiskText);
  f.Text = std::move(bytes);
  return f;
}

const Fact* Fact::Find(const std::string& key) const {
  for (const Fact& f : Items) {
    if (f.Key == key) return &f;
  }
  return nullptr;
}

std::string PlaceText(unsigned cylinder, unsigned head) {
  return std::to_string(cylinder) + ":" + std::to_string(head);
}

std::string PlacesText(const std::vector<std::string>& places) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < places.size() && i < kShown; ++i) {
    text += (i != 0 ? ", " : "") + places[i];
  }
  if (places.size() > kShown) text += ", ...";
  return text;
}

std::vector<ReportLine> TrackRuns(const std::vector<TrackLine>& tracks) {
  std::vector<ReportLine> rows;
  size_t i = 0;
  while (i < tracks.size()) {
    size_t j = i + 1;
    while (j < tracks.size() && tracks[j].Text == tracks[i].Text) ++j;
    std::string place = PlaceText(tracks[i].Cylinder, tracks[i].Head);
    if (j - i > 1) place += "-" + PlaceText(tracks[j - 1].Cylinder, tracks[j - 1].Head);
    rows.push_back(ReportLine{place, tracks[i].Text, false});
    i = j;
  }
  return rows;
}

}  // namespace varnok
